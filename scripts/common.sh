# Shared by scripts/test, scripts/run and scripts/bench: install what is missing, configure, build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PACKAGES=(build-essential cmake ninja-build ccache pkg-config
          qt6-base-dev qt6-serialport-dev libqt6sql6-sqlite libqt6sql6-mysql
          libgtest-dev libgmock-dev libbenchmark-dev sqlite3 libsqlite3-dev fonts-dejavu-core
          libopencv-dev libopencv-contrib-dev)

install_packages() {
    local missing=()
    for package in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "==> installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build <build dir> <cmake options...>
configure_and_build() {
    local dir="$1"; shift
    export CCACHE_DIR="${CCACHE_DIR:-$ROOT/.ccache}"
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
    fi
    cmake --build "$dir" --parallel "$(nproc)"
}
