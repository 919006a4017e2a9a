/*
 * Decides an output's kind from its name by trying the kKinds rows in order; the first match wins,
 * and a name no row matches is a Still.
 */
#include "render-tool/output_kind.hpp"

#include "media/containers.hpp"
#include "media/extension.hpp"
#include "support/output_names.hpp"

namespace glintara::tool {
namespace {

// The tests are capture-free lambdas, which convert to this plain function pointer, so the table
// can be constexpr.
struct KindRule {
    OutputKind kind;
    bool (*matches)(const std::string& path);
};

// The first row that matches decides: "clip-%d.mp4" is a video named so.
constexpr KindRule kKinds[] = {
    {OutputKind::VideoFile, [](const std::string& path) { return media::isVideoFormat(path); }},
    {OutputKind::WebpTurn,
     [](const std::string& path) { return media::lowerExtension(path) == ".webp"; }},
    {OutputKind::Numbered, [](const std::string& path) { return numberFieldOf(path).has_value(); }},
};

}  // namespace

OutputName outputNamed(const std::string& path) {
    for (const KindRule& rule : kKinds) {
        if (rule.matches(path)) {
            return {path, rule.kind};
        }
    }
    return {path, OutputKind::Still};
}

}  // namespace glintara::tool
