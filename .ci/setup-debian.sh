# Sourced by run.sh, test.sh and bench.sh: installs what the build needs on Debian 12,
# skipping apt-get when everything is already there.

QEL_PACKAGES=(
    juce-modules-source juce-tools
    cmake ninja-build g++ pkg-config ccache
    # GNU patch applies the framework patches (cmake/framework-patches) at configure time.
    patch
    lv2-dev libgtest-dev libgmock-dev libbenchmark-dev
    # What JUCE's modules compile and link against (most come with juce-modules-source too).
    libasound2-dev libfreetype-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libxext-dev libgl-dev libcurl4-gnutls-dev
    # The clipboard's own X connection (XCB).
    libxcb1-dev
    # The end-to-end test in a real LV2 host: jalv on a JACK server with the dummy driver.
    jalv jackd2 libjack-jackd2-dev
    # The prebuilt plug-in validator (../shared/tools/pluginval) at run time.
    libpng16-16 libjpeg62-turbo libasound2 libfreetype6 zlib1g libbrotli1
    # lv2_validate (from lv2-dev) checks the LV2 bundle's Turtle files with sordi's sord_validate.
    sordi
    # ./test.sh --fuzz: clang with libFuzzer and its sanitizer runtimes; llvm's symbolizer for readable crash stacks.
    clang-14 libclang-rt-14-dev llvm-14
    # The clang sanitizer tree links with lld: the GNU linker takes far longer over the coverage sections.
    lld-14
    # The editor's embedded typefaces (Roboto); the real-window GUI tests run in a virtual X server.
    fonts-roboto-unhinted xvfb xauth
    # xwininfo finds the standalone application's window in the window tests;
    # the X test extension's library holds a pointer button down in them.
    x11-utils libxtst-dev
    # xclip is the other program that reads and owns the clipboard in the clipboard window tests.
    xclip
    # The tests in a real DAW: Ardour's headless Lua session tool and VST3 scanner.
    ardour
    # The linear check counts the instructions each reader executes under valgrind.
    valgrind
)

qel_install_packages()
{
    local missing=() package
    for package in "$@"; do
        if [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]; then
            missing+=("$package")
        fi
    done

    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi

    echo "Installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The eight font files the editor embeds, into resources/fonts/ (git-ignored):
# seven Roboto weights from Debian's fonts-roboto-unhinted and Passero One
# from the npm package @fontsource/passero-one, its WOFF file unchanged.
QEL_PASSERO_PACKAGE="@fontsource/passero-one@5.0.18"
QEL_PASSERO_FILE="passero-one-latin-400-normal.woff"
QEL_PASSERO_SHA256="8b1b4cc73b83dc50a8ca55ada29bb901763b9f0ad19991a90daa81cd6c710bc4"

qel_fetch_fonts()
{
    local fonts_dir="$PWD/resources/fonts" weight source
    mkdir -p "$fonts_dir"
    qel_install_packages fonts-roboto-unhinted || return 1

    for weight in Thin Light Regular Medium Bold BoldItalic Black; do
        [ -f "$fonts_dir/Roboto-$weight.ttf" ] && continue
        source="$(dpkg -L fonts-roboto-unhinted | grep "/RobotoTTF/Roboto-$weight.ttf\$" | head -n 1)"
        if [ -z "$source" ]; then
            echo "qel_fetch_fonts: Roboto-$weight.ttf not found in fonts-roboto-unhinted" >&2
            return 1
        fi
        cp "$source" "$fonts_dir/Roboto-$weight.ttf"
    done

    if [ -f "$fonts_dir/$QEL_PASSERO_FILE" ] \
       && echo "$QEL_PASSERO_SHA256  $fonts_dir/$QEL_PASSERO_FILE" | sha256sum --check --status; then
        return 0
    fi

    if ! command -v npm > /dev/null; then
        qel_install_packages npm
    fi

    local work archive
    work="$(mktemp -d)"
    archive="$(cd "$work" && npm pack --silent "$QEL_PASSERO_PACKAGE" | tail -n 1)"
    tar -xzf "$work/$archive" -C "$work" "package/files/$QEL_PASSERO_FILE"
    if ! echo "$QEL_PASSERO_SHA256  $work/package/files/$QEL_PASSERO_FILE" | sha256sum --check --status; then
        echo "qel_fetch_fonts: $QEL_PASSERO_FILE from $QEL_PASSERO_PACKAGE has an unexpected checksum" >&2
        rm -rf "$work"
        return 1
    fi
    cp "$work/package/files/$QEL_PASSERO_FILE" "$fonts_dir/$QEL_PASSERO_FILE"
    rm -rf "$work"
}
