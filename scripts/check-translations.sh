#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails, naming where, when the texts marked for translators cannot all be read the way their
# tools read them: lupdate runs over every C++ and layout file git tracks into a scratch .ts and
# must say nothing (a tr() in a class without Q_OBJECT, say), and every tr() and translate()
# must take its source text as a literal, which lupdate passes over without a word. Fails,
# naming what, when it cannot look. Nothing is written into the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh translations

cannot() {
    echo "check-translations.sh: cannot check the translations: $*" >&2
    exit 1
}
lupdate=/usr/lib/qt6/bin/lupdate
[ -x "$lupdate" ] || cannot "$lupdate is missing"
command -v git >/dev/null || cannot "git is missing"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git ls-files -- '*.cpp' '*.h' '*.ui' >"$scratch/files" || cannot "git cannot list the files it tracks"
[ -s "$scratch/files" ] || cannot "git lists no C++ file here"

failed=0
# -I: the sources include each other from the top of the tree, and lupdate needs the classes'
# headers to know which of them have Q_OBJECT.
if ! "$lupdate" -silent -no-obsolete -locations none -I . "@$scratch/files" -ts "$scratch/check.ts" \
    >"$scratch/said" 2>&1; then
    echo "lupdate failed:" >&2
    failed=1
fi
if [ -s "$scratch/said" ]; then
    cat "$scratch/said" >&2
    failed=1
fi
[ -s "$scratch/check.ts" ] || cannot "lupdate wrote no .ts"

# Comments and the insides of literals are blanked first (their lines kept), so that a comment or
# a text speaking of tr() is no call.
grep -v '\.ui$' "$scratch/files" | tr '\n' '\0' | xargs -0 perl -e '
    my $bad = 0;
    for my $file (@ARGV) {
        open(my $in, "<", $file) or die "cannot read $file\n";
        local $/;
        my $text = <$in>;
        $text =~ s{("(?:\\.|[^"\\\n])*")|('"'"'(?:\\.|[^'"'"'\\\n])*'"'"')|//[^\n]*|/\*.*?\*/}
                  {defined $1 ? "\"\"" : defined $2 ? "0" : "\n" x (() = $& =~ /\n/g)}gse;
        my $literal = qr/\s*(?:u8|[uUL])?"/;
        my $context = qr/\s*"(?:\\.|[^"\\])*"\s*,/;
        my $translate = qr/(?:QCoreApplication|QApplication|QGuiApplication)::translate/;
        while ($text =~ /\b(?:tr\s*\((?!$literal)|$translate\s*\((?!$context$literal))/g) {
            my $line = 1 + (() = substr($text, 0, $-[0]) =~ /\n/g);
            print STDERR "$file:$line: the text for translators is not a literal\n";
            $bad = 1;
        }
    }
    exit $bad;
' || failed=1

if [ "$failed" -ne 0 ]; then
    echo "check-translations.sh: texts for translators that lupdate cannot read as they stand" >&2
    exit 1
fi
echo "lupdate: every text for translators read, $(grep -c '<source>' "$scratch/check.ts") of them"
