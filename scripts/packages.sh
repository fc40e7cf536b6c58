# Sourced by the set-up and benchmark scripts: the Debian 12 packages the editor builds
# with, and a function that installs whichever of a list are missing.

zantry_packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
    libqscintilla2-qt6-dev
    libtidy-dev libtidy5deb1
    libpcre2-dev
    libcurl4-openssl-dev libssl-dev qtkeychain-qt6-dev
    qt6-webengine-dev libqt6webenginecore6-bin
    fonts-arphic-uming fonts-arphic-ukai fonts-wqy-microhei
)

install_missing() {
    local missing=() p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
