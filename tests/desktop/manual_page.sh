#!/usr/bin/env bash
# The manual page, --help and the README's command-line section agree: groff renders the page
# without a warning, every option line of --help is in the page, and the page, the help and the
# README name the same long options.
# Usage: manual_page.sh <path to skarnel> <built skarnel.1> <README.md>
set -u
program="$(realpath "$1")"
page="$(realpath "$2")"
readme="$(realpath "$3")"
source "$(dirname "$0")/lib.sh"
command -v groff >/dev/null || skip "no groff (groff-base)"

warnings="$(groff -ww -z -man "$page" 2>&1)"
[ -z "$warnings" ] || fail "groff warns: $warnings"
if command -v mandoc >/dev/null; then
    lint="$(mandoc -T lint -W warning "$page" 2>&1)"
    [ -z "$lint" ] || fail "mandoc warns: $lint"
fi
# The page as a reader sees it, without bold, underline or hyphenation at line ends.
rendered="$(groff -man -Tascii -P-cbou -rHY=0 "$page" 2>/dev/null | tr -s ' \n' ' ')"
help="$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help)"

# The option lines of --help: "  -h, --help   text" gives "-h, --help".
while IFS= read -r option; do
    [[ "$rendered" == *"$option"* ]] || fail "the page lacks '$option' of --help"
done < <(sed -n '/^Options:/,/^$/p' <<<"$help" | sed -n 's/^  \(-[^ ].*[^ ]\)  .*/\1/p' | sed 's/ *$//')

long_options() { grep -oE '(^|[^[:alnum:]-])--[a-z][a-z-]*' | grep -oE -- '--[a-z-]+' | LC_ALL=C sort -u; }
from_help="$(long_options <<<"$help")"
from_page="$(long_options <<<"$rendered")"
from_readme="$(sed -n '/^## Command line/,/^## /p' "$readme" | long_options)"
[ "$from_page" = "$from_help" ] || fail "long options of the page and --help differ:
$(diff <(echo "$from_help") <(echo "$from_page"))"
[ "$from_readme" = "$from_help" ] || fail "long options of the README and --help differ:
$(diff <(echo "$from_help") <(echo "$from_readme"))"
for code in 0 1 2 3; do
    grep -qE "^  $code  " <<<"$help" || fail "--help has no exit code $code"
    [[ "$rendered" == *"EXIT STATUS"*" $code "* ]] || fail "the page has no exit code $code"
done
finish
