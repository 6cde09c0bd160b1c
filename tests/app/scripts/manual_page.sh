#!/usr/bin/env bash
# The manual page as it is installed: made from --help by help2man, it must
# have exactly the sections a reader expects (no paragraph of the help taken
# for a heading), list the program's files, and format without a warning.
#
#   manual_page.sh <gavelstrand.1.gz>
set -u
source "$(dirname "$0")/report.sh"
PAGE=$1
command -v groff >/dev/null 2>&1 || skip "missing tool: groff"
[ -f "$PAGE" ] || fail "no manual page at $PAGE"

source=$(zcat "$PAGE") || fail "$PAGE is not a gzip file"
headings=$(sed -n 's/^\.S[HS]  *//p' <<<"$source" | tr -d '"' | paste -sd, -)
echo "sections: $headings"
[ "$headings" = "NAME,SYNOPSIS,DESCRIPTION,FILES" ] ||
    fail "the sections are $headings, not NAME,SYNOPSIS,DESCRIPTION,FILES"

# No option of the text is set in bold outside the option list.
grep -n '^[^.\\].*\\fB' <<<"$source" && fail "text outside the options is set in bold"

# The FILES section names each file the program keeps.
files=$(sed -n '/^\.SH  *"\{0,1\}FILES/,/^\.SH/p' <<<"$source")
for f in settings.ini state history.tsv usage.tsv apps.tsv; do
    grep -q "gavelstrand/$f" <<<"$files" || fail "FILES does not name gavelstrand/$f"
done

warnings=$(groff -man -Tutf8 -ww -z <<<"$source" 2>&1)
[ -z "$warnings" ] || fail "groff warns: $warnings"
echo "PASS: the manual page has its sections, names the files and formats cleanly"
