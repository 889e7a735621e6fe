# Shared by scripts/test, scripts/run and scripts/bench: install what is missing, configure, build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PACKAGES=(build-essential cmake ninja-build ccache pkg-config
          qt6-base-dev qt6-serialport-dev libqt6sql6-sqlite libqt6sql6-mysql
          libgtest-dev libgmock-dev libbenchmark-dev sqlite3 libsqlite3-dev fonts-dejavu-core tzdata
          openssl ca-certificates poppler-utils clang libclang-rt-14-dev
          libopencv-dev libopencv-contrib-dev libfprint-2-dev libglib2.0-dev
          mariadb-server unixodbc-dev odbc-mariadb libqt6sql6-odbc faketime xvfb xdotool openbox python3)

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
# Configures afresh when the folder has no build yet or was configured with other options
# (a fresh cache, so an option left out goes back to its default); objects are kept.
# BUILD_TARGET builds one target in place of all.
configure_and_build() {
    local dir="$1"; shift
    # One cache for every clone on this machine: paths are hashed relative to the clone.
    export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/station-ccache}"
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}" CCACHE_NOHASHDIR=1
    local stamp="$dir/configured-with"
    local options
    options="$(printf '%s\n' -G Ninja "$@")"
    if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$options" ]; then
        rm -f "$stamp"
        # Sources are compiled sixteen to a unit: the Qt and library headers, most of the work,
        # are read once for them all.
        cmake --fresh -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 "$@"
        printf '%s\n' "$options" > "$stamp"
    fi
    cmake --build "$dir" --parallel "$(nproc)" --target "${BUILD_TARGET:-all}"
}

# build_fuzzers: the libFuzzer harnesses of fuzz/, built with clang in build-fuzz/.
build_fuzzers() {
    BUILD_TARGET=fuzzers configure_and_build "$ROOT/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSTATION_FUZZ=ON
}

# replay_corpus <harness> <inputs...>: runs each input once; prints the slowest in ms. An input
# slower than 100 ms is run twice more on its own and counts with its fastest run: a busy
# machine or a harness's first run makes one run slow, a hang is slow every time.
replay_corpus() {
    local harness="$1"; shift
    [ $# -eq 0 ] && { echo 0; return 0; }
    local times status=0 slowest=0 ms input again
    times=$(printf '%s\0' "$@" | xargs -0 -n 500 "$harness" -runs=1 2>&1 |
        awk '/^Executed .* in [0-9]+ ms/ { print $(NF - 1), $2 }
             /ERROR|broken promise/ { failed = 1; print > "/dev/stderr" }
             END { exit failed }') || status=1
    while read -r ms input; do
        [ -n "$ms" ] || continue
        if [ "$ms" -gt 100 ]; then
            for _ in 1 2; do
                again=$("$harness" -runs=1 "$input" 2>&1 | awk '/^Executed .* in [0-9]+ ms/ { print $(NF - 1) }')
                [ -n "$again" ] && [ "$again" -lt "$ms" ] && ms="$again"
            done
        fi
        [ "$ms" -gt "$slowest" ] && slowest="$ms"
    done <<< "$times"
    echo "$slowest"
    return "$status"
}

# generate_gym <build dir> <database> <generate-database options...>
# Writes a generated gym's database and its scenarios unless both are there already, made from
# the schema as it stands (a changed index must not leave the benchmark on the old one).
generate_gym() {
    local build="$1" database="$2"; shift 2
    if [ ! -f "$database" ] || [ ! -f "$database.scenarios" ] || [ "$ROOT/db/schema.sql" -nt "$database" ]; then
        echo "==> generating $database"
        mkdir -p "$(dirname "$database")" || return 1
        "$build/bin/generate-database" "$database.partial" "$@" &&
            mv "$database.partial.scenarios" "$database.scenarios" &&
            mv "$database.partial" "$database"
    fi
}
