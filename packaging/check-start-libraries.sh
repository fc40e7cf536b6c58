#!/usr/bin/env bash
# The editor and every library the loader maps with it at start-up leave out what publishing
# loads on first use: libcurl, OpenSSL, libssh2 and QtKeychain are the publishing module's
# alone. Reads the whole NEEDED closure as the dynamic loader resolves it.
#
#   check-start-libraries.sh EDITOR MODULE
set -euo pipefail
editor=$1 module=$2
heavy='^(libcurl[^ ]*|libssl|libcrypto|libssh2|libqt6keychain|zantry-publish)\.so'
names() { ldd "$1" | awk '{print $1}' | sed 's|.*/||'; }

closure=$(names "$editor")
[ -n "$closure" ] || { echo "ldd listed nothing for $editor"; exit 1; }
if missing=$(ldd "$editor" | grep 'not found'); then echo "$missing"; exit 1; fi
found=$(grep -E "$heavy" <<<"$closure" || true)
if [ -n "$found" ]; then
    echo "mapped at the start of $editor although only publishing needs them:"
    echo "$found"
    for lib in $found; do
        # Which of the editor's libraries brings it in.
        for needer in $(ldd "$editor" | awk '$3 ~ /^\// {print $3}'); do
            readelf -d "$needer" 2>/dev/null | grep -q "NEEDED.*\[$lib\]" && echo "  $lib <- $needer"
        done
        readelf -d "$editor" | grep -q "NEEDED.*\[$lib\]" && echo "  $lib <- $editor"
    done
    exit 1
fi
# The module has them: the names above are the ones that matter.
module_closure=$(names "$module")
for lib in libcurl libqt6keychain libcrypto; do
    grep -q "^$lib" <<<"$module_closure" || { echo "$module does not link $lib: the check above proves nothing"; exit 1; }
done
echo "$editor maps $(wc -l <<<"$closure") libraries at start-up, none of them publishing's"
