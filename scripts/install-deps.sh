#!/usr/bin/env bash
# Installs the Debian packages that building and running Glintara need (with --package, the
# plugins and the Debian package too; with --web, what the web page is built with instead; with
# --test, everything the tests use, the browser tests' Node packages among them), and only
# those that are missing. Without root it names the command to run instead.
set -euo pipefail

# What building and running the programs needs: ./run installs these alone.
packages=(
    g++ make cmake pkg-config
    libopencv-dev libxcb1-dev libx11-dev libjpeg-dev libwebp-dev
    libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
    libavdevice-dev libpipewire-0.3-dev qtbase5-dev liblo-dev librtmidi-dev libaubio-dev
)
# What the plugins (GStreamer, frei0r, OBS) and the Debian package need besides (make deb).
plugin_packages=(
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev frei0r-plugins-dev libobs-dev
    dpkg-dev file
)
# What the tests run besides: the hosts of the plugins among them (./test, make test).
test_packages=(
    ffmpeg liblo-tools
    libgtest-dev libgmock-dev
    xvfb xauth xdotool x11-utils imagemagick openbox
    opencv-doc
    gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    gstreamer1.0-plugins-bad melt
    pipewire pipewire-bin pipewire-pulse wireplumber gstreamer1.0-pipewire dbus-daemon
    pipewire-jack libjack-jackd2-dev espeak-ng desktop-file-utils appstream lintian
)
# What the web page needs (make web): emscripten, and Debian's sources of OpenCV and zlib
# unpacked by dpkg-source. Its browser tests add Chromium and Node's packages.
web_packages=(make cmake emscripten dpkg-dev xz-utils)
web_test_packages=(chromium)
# Node and npm may come from elsewhere than Debian (NodeSource's nodejs brings its own npm,
# which Debian's npm package would conflict with): only a missing command is installed.
command -v node > /dev/null || web_test_packages+=(nodejs)
command -v npm > /dev/null || web_test_packages+=(npm)
case "${1:-}" in
    --test) packages+=("${plugin_packages[@]}" "${test_packages[@]}" "${web_packages[@]}"
                       "${web_test_packages[@]}") ;;
    --web) packages=("${web_packages[@]}") ;;
    --package) packages+=("${plugin_packages[@]}") ;;
    # What the benchmark compares against, GStreamer's own kaleidoscope element.
    --bench) packages=(gstreamer1.0-plugins-bad) ;;
    # What checks the layout of the sources (make check-format, CI).
    --format) packages=(clang-format) ;;
    "") ;;
    *) echo "install-deps.sh: unknown option $1" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

# The browser tests' own Node packages, as their lock file pins them; no browser is downloaded.
install_node_packages() {
    local folder
    folder="$(dirname "$0")/../tests/web"
    if [[ "${1:-}" == --test && ! -d "$folder/node_modules/puppeteer-core" ]]; then
        echo "Installing the browser tests' Node packages" >&2
        npm ci --prefix "$folder" --no-audit --no-fund --loglevel=error >&2
    fi
}

if [[ ${#missing[@]} -eq 0 ]]; then
    install_node_packages "${1:-}"
    exit 0
fi

command="apt-get install -y --no-install-recommends ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
    echo "glintara: missing Debian packages; as root run: apt-get update && $command" >&2
    exit 1
fi

echo "Installing missing packages: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
$command
install_node_packages "${1:-}"
