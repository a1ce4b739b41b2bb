#!/usr/bin/env bash
# Runs scripts/check-rules on a small tree of a few real files (clean), then on copies of it with
# one break of each rule planted: each must fail with one finding naming the planted file and line.
set -euo pipefail
source_dir=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
check="$source_dir/scripts/check-rules"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

clean="$work/clean"
for f in src/core/money.h src/screens/screens.h src/screens/suppliers/suppliers_screens.cpp \
    src/screens/suppliers/suppliers_screen.cpp src/screens/common/record_sheet.cpp \
    src/screens/common/party_parts.cpp; do
    mkdir -p "$clean/$(dirname "$f")"
    cp "$source_dir/$f" "$clean/$f"
done
git -C "$clean" init -q
git -C "$clean" add -A

fails=0
say() { echo "check_rules_test: $*" >&2; fails=$((fails + 1)); }

if ! out=$("$check" "$clean" 2>&1); then
    say "the clean tree fails:"
    echo "$out" >&2
fi

# plant NAME FILE RULE TEXT: a copy of the clean tree with FILE holding TEXT (its line 3 the break).
plant() {
    local name=$1 file=$2 rule=$3 text=$4
    local tree="$work/$name"
    cp -r "$clean" "$tree"
    mkdir -p "$tree/$(dirname "$file")"
    printf '// A planted break.\n\n%s\n' "$text" >"$tree/$file"
    git -C "$tree" add -A
    local out status=0
    out=$("$check" "$tree" 2>/dev/null) || status=$?
    if [ "$status" -ne 1 ]; then
        say "$name: exit $status, expected 1"
    elif [ "$(printf '%s\n' "$out" | wc -l)" -ne 1 ] || [[ "$out" != "$file:3: $rule: "* ]]; then
        say "$name: expected one '$file:3: $rule: ...' finding, got:"
        echo "$out" >&2
    fi
}

plant area-into-area src/screens/sales/planted.cpp include '#include "screens/suppliers/suppliers_screen.h"'
plant common-into-area src/screens/common/planted.cpp include '#include "screens/suppliers/suppliers_screen.h"'
plant cent-by-hand src/screens/accounts/planted.cpp money 'bool owes(double due) { return due > 0.009; }'
plant half-cent-by-hand src/data/planted.cpp money 'bool same(double a, double b) { return std::fabs(a - b) < 0.005; }'
plant cent-in-sql src/data/planted.cpp money 'const char* kOpen = "SELECT uid FROM sales WHERE total - paid > 0.009";'
plant slack-by-hand src/screens/sales/planted.cpp money 'bool paid(double due) { return due <= Money::kSlack; }'
plant silent-catch src/screens/home/planted.cpp catch 'void f() { try { g(); } catch (...) {} }'
plant silent-catch-return src/screens/home/planted.cpp catch 'int f() { try { g(); } catch (...) { return; } }'
plant page-built-elsewhere src/screens/home/planted.cpp page 'QWidget* f() { return new SuppliersScreen; }'

# What the rules allow: a catch that says why, a cent in a comment, includes of
# common/ and screens.h, amounts that are no comparison.
allowed="$work/allowed"
cp -r "$clean" "$allowed"
mkdir -p "$allowed/src/screens/home"
cat >"$allowed/src/screens/home/allowed.cpp" <<'CPP'
#include "screens/common/record_sheet.h"
#include "screens/home/dashboard_screen.h"
#include "screens/screens.h"
// Paid at 0.009 or less.
void f() {
    try {
        g();
    } catch (...) {
        // A failed hint changes nothing.
    }
    try { g(); } catch (...) {}  // the next load tries again
    const QRectF box(0, 0, width + 0.01, 4);
}
CPP
git -C "$allowed" add -A
if ! out=$("$check" "$allowed" 2>&1); then
    say "allowed forms are refused:"
    echo "$out" >&2
fi

if [ "$fails" -ne 0 ]; then
    echo "check_rules_test: $fails failure(s)" >&2
    exit 1
fi
echo "check_rules_test: passed"
