# Sourced by run.sh and test.sh: installs what the build needs on Debian 12,
# skipping apt-get when everything is already there.

QEL_PACKAGES=(
    juce-modules-source juce-tools
    cmake ninja-build g++ pkg-config ccache
    lv2-dev libgtest-dev libgmock-dev libbenchmark-dev
    # What JUCE's modules compile and link against (most come with juce-modules-source too).
    libasound2-dev libfreetype-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libxext-dev libgl-dev libcurl4-gnutls-dev
    # The end-to-end test in a real LV2 host: jalv on a JACK server with the dummy driver.
    jalv jackd2 libjack-jackd2-dev
    # The prebuilt plug-in validator (../shared/tools/pluginval) at run time.
    libpng16-16 libjpeg62-turbo libasound2 libfreetype6 zlib1g libbrotli1
    # ./test.sh --fuzz: clang with libFuzzer and its sanitizer runtimes; llvm's symbolizer for readable crash stacks.
    clang-14 libclang-rt-14-dev llvm-14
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
