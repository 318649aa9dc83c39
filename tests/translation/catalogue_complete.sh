#!/usr/bin/env bash
# Fails when a user-visible text of the sources or forms has no finished
# Japanese translation: lupdate reads the sources into a copy of the
# catalogue, and every message it leaves unfinished is listed with where it
# stands.
#   catalogue_complete.sh LUPDATE SOURCE_DIR CATALOGUE DIR...
set -euo pipefail
lupdate=$1 source_dir=$2 catalogue=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$catalogue" "$work/catalogue.ts"
cd "$source_dir"
"$lupdate" -no-obsolete -locations absolute "$@" -ts "$work/catalogue.ts" >"$work/lupdate.log" 2>&1 || {
    cat "$work/lupdate.log" >&2
    exit 1
}
# One line per unfinished message: its file, line, context and source text.
awk '
    /<name>/ { sub(/.*<name>/, ""); sub(/<\/name>.*/, ""); context = $0 }
    /<message/ { where = ""; source = ""; insource = 0 }
    /<location / {
        if (where == "") {
            where = $0
            sub(/.*filename="/, "", where); file = where; sub(/".*/, "", file)
            line = $0; sub(/.*line="/, "", line); sub(/".*/, "", line)
            where = file ":" line
        }
    }
    /<source>/ { source = $0; sub(/.*<source>/, "", source); insource = 1 }
    insource && !/<source>/ { source = source "\\n" $0 }
    /<\/source>/ { sub(/<\/source>.*/, "", source); insource = 0 }
    /<translation type="unfinished"/ { print where "  [" context "]  " source; missing++ }
    END { exit missing > 0 }
' "$work/catalogue.ts" >"$work/missing.txt" && exit 0
echo "These texts have no finished translation in $(basename "$catalogue");" \
     "run the target update_translations and translate them:" >&2
cat "$work/missing.txt" >&2
exit 1
