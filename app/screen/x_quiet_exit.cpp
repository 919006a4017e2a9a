#include "app/screen/x_quiet_exit.hpp"

#include <X11/Xlib.h>

namespace glintara {
namespace {

// Returning lets Xlib end the process with its usual status; nothing is said here.
extern "C" int sayNothing(Display*) {
    return 0;
}

}  // namespace

void quietXlibConnectionLoss() {
    XSetIOErrorHandler(sayNothing);
}

}  // namespace glintara
