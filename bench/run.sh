#!/usr/bin/env bash
# Measures the editor against the baseline and prints a table; see bench/README.md.
#
#   bench/run.sh [--quick] [--runs N] [--only startup|open|typing|find|recovery|check|preview|completion|publish|site|files]
#
# Installs what is missing (Debian 12), configures and builds a Release build in build/bench
# (ZANTRY_BENCH_BUILD overrides it), writes the test pages there, starts a private Xvfb display
# and runs everything on it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZANTRY_BENCH_BUILD:-$root/build/bench}
jobs=${ZANTRY_BENCH_JOBS:-2}

# shellcheck source=../scripts/packages.sh
. "$root/scripts/packages.sh"
install_missing "${zantry_packages[@]}" xvfb libx11-dev openssh-server lftp linkchecker

only=""
args=("$@")
for i in "${!args[@]}"; do [ "${args[$i]}" = --only ] && only=${args[$((i + 1))]:-}; done

# Only what the chosen measurement runs is built (the browser engine takes long).
case "$only" in
    publish) targets=(zantry_bench_publish zantry-publish) ;;
    site) targets=(zantry_bench_site) ;;
    files) targets=(zantry_bench_files) ;;
    check) targets=(zantry_bench_check) ;;
    preview) targets=(zantry-preview zantry_bench_preview) ;;
    find) targets=(zantry_bench_pages zantry_bench_find) ;;
    "") targets=(zantry zantry-publish zantry_bench zantry_bench_baseline zantry_bench_probe zantry_bench_pages zantry_bench_find zantry_bench_check zantry_bench_site
                 zantry-preview zantry_bench_preview zantry_bench_publish zantry_bench_files) ;;
    *) targets=(zantry zantry-publish zantry_bench zantry_bench_baseline zantry_bench_probe zantry_bench_pages) ;;
esac
echo "Building (Release) in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANTRY_BENCH=ON -DZANTRY_TESTS=OFF -DZANTRY_SANITIZE=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

pages="$build/bench/pages"
case "$only" in
    publish | site | check | preview | files) ;; # they make their own
    *)
        echo "Writing the pages to $pages"
        "$build/bench/zantry_bench_pages" "$pages"
        ;;
esac

# A display of our own, so that nothing else draws or takes input meanwhile.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>"$build/bench/xvfb.log" &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start, see $build/bench/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
[ -s "$display_file" ] || { echo "Xvfb did not report its display" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"
export QT_QPA_PLATFORM=xcb
# The editors started here keep their recovery copies in the build folder, not the user's.
export XDG_STATE_HOME="$build/bench/state"

echo "Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Running on display $DISPLAY"
if [ "$only" != find ] && [ "$only" != check ] && [ "$only" != preview ] && [ "$only" != publish ] && [ "$only" != site ] && [ "$only" != files ]; then
    "$build/bench/zantry_bench" \
        --editor "$build/app/zantry" \
        --baseline "$build/bench/zantry_bench_baseline" \
        --probe "$build/bench/zantry_bench_probe" \
        --pages "$pages" \
        "$@" 2> >(grep --line-buffered -v XDG_RUNTIME_DIR >&2)
fi
if [ -z "$only" ] || [ "$only" = find ]; then
    # Finding and replacing on the 20 MiB GB18030 page, editor and baseline in one process.
    echo "Find and replace (20 MiB GB18030 page):"
    "$build/bench/zantry_bench_find" "$pages/page-20m-gb18030.html" 2> >(grep --line-buffered -v XDG_RUNTIME_DIR >&2)
fi
if [ -z "$only" ] || [ "$only" = check ]; then
    echo
    "$build/bench/zantry_bench_check" 2> >(grep --line-buffered -v XDG_RUNTIME_DIR >&2)
fi
if [ -z "$only" ] || [ "$only" = preview ]; then
    echo "Live preview (zantry_bench_preview, see bench/README.md)"
    if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
    XDG_CACHE_HOME=$(mktemp -d) "$build/bench/zantry_bench_preview" "$build/app/zantry-preview" 41 2>/dev/null
fi
if [ -z "$only" ] || [ "$only" = publish ]; then
    echo "Publishing over loopback SFTP beside lftp mirror -R (zantry_bench_publish, see bench/README.md)"
    "$build/bench/zantry_bench_publish"
fi
if [ -z "$only" ] || [ "$only" = site ]; then
    echo
    echo "Site (10,000 generated pages, zantry_bench_site, see bench/README.md):"
    "$build/bench/zantry_bench_site" 2> >(grep --line-buffered -v XDG_RUNTIME_DIR >&2)
fi
# Writes about 700 MiB, so only when asked for by name.
if [ "$only" = files ]; then
    echo
    echo "Find in files (10,000 generated pages beside rg and grep, zantry_bench_files, see bench/README.md):"
    "$build/bench/zantry_bench_files" "${ZANTRY_BENCH_FILES_DIR:-$build/bench/files-site}" 2> >(grep --line-buffered -v XDG_RUNTIME_DIR >&2)
fi
