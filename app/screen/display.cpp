/*
 * Answers questions about the X display through short-lived xcb connections, each opened and
 * closed within one call, and sets a default for Qt's logging.
 */
#include "app/screen/display.hpp"

#include <cstdlib>
#include <string_view>

#include <xcb/xcb.h>

namespace glintara {

bool displayReachable() {
    // A non-empty QT_QPA_PLATFORM that does not start with "xcb" is taken at its word, and X is
    // not contacted.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0' &&
        !std::string_view(platform).starts_with("xcb")) {
        return true;
    }
    // xcb_connect returns a connection object even when it fails, so the error is checked on it
    // and it is disconnected either way.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

void quietenQt() {
    // The last argument 0 leaves a QT_LOGGING_RULES the user already set untouched.
    setenv("QT_LOGGING_RULES", "*=false", 0);
}

std::optional<cv::Size> displaySize() {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    std::optional<cv::Size> size;
    if (xcb_connection_has_error(connection) == 0) {
        xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // screenNumber comes from the display name. The roots iterator is stepped to that screen,
        // and no size is returned when the setup lists fewer screens.
        for (int n = 0; n < screenNumber && screen.rem > 0; ++n) {
            xcb_screen_next(&screen);
        }
        if (screen.rem > 0) {
            size = cv::Size(screen.data->width_in_pixels, screen.data->height_in_pixels);
        }
    }
    xcb_disconnect(connection);
    return size;
}

}  // namespace glintara
