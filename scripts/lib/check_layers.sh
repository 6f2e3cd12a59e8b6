#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own. The
# order: platform < foundation < model < formats | chart (side by side) < app.
# Tests follow the layer they sit in (tests/<layer>/ counts as <layer>) and may
# also use the shared test support under tests/; fuzz/ and bench/ may use all.
set -euo pipefail
cd "$(dirname "$0")/../.."
declare -A allowed=(
  [platform]="platform"
  [foundation]="platform foundation"
  [model]="platform foundation model"
  [formats]="platform foundation model formats"
  [chart]="platform foundation model chart"
  [app]="platform foundation model formats chart app"
)
bad=0
while IFS= read -r file; do
  [ -f "$file" ] || continue
  layer=${file%%/*}
  is_test=0
  if [ "$layer" = tests ]; then
    rest=${file#tests/}
    layer=${rest%%/*}
    is_test=1
  fi
  case $file in *_test.cpp | *_test_*.h | *_testing.h) is_test=1 ;; esac
  [ -n "${allowed[$layer]+x}" ] || continue
  while IFS=: read -r line target; do
    top=${target%%/*}
    [ "$top" = "$target" ] && continue  # a header beside the file
    [ "$top" = tests ] && [ $is_test = 1 ] && continue
    if [[ " ${allowed[$layer]} " != *" $top "* ]]; then
      echo "$file:$line: $layer may not include $target"
      bad=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
           sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/' || true)
done < <(git ls-files --cached --others --exclude-standard -- \
           'platform/*' 'foundation/*' 'model/*' 'formats/*' 'chart/*' 'app/*' 'tests/*' |
         grep -E '\.(h|hpp|cpp|cc)$')
if [ $bad = 1 ]; then
  echo "include against the layer order (platform < foundation < model < formats | chart < app)"
  exit 1
fi
echo "layers: every include follows the order"
