#!/usr/bin/env bash
# Checks that every folder includes only headers of its own layer and the layers below:
# base; book and browser (never each other); marketplace; relist; app. Prints each
# include that reaches up or across and exits with 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [base]="base"
  [book]="base book"
  [browser]="base browser"
  [marketplace]="base browser marketplace"
  [relist]="base book browser marketplace relist"
  [app]="base book browser marketplace relist app"
)

status=0
for layer in "${!allowed[@]}"; do
  while IFS=: read -r file _ header; do
    top="${header%%/*}"
    if [[ " ${allowed[$layer]} " != *" $top "* ]]; then
      echo "$file includes $header"
      status=1
    fi
  done < <(grep -rHno --include='*.h' --include='*.cpp' --include='*.in' \
             -E '^#include "[a-z_]+/' "$layer" | sed -E 's/#include "//')
done
[ $status -eq 0 ] && echo "layers: every include reaches down"
exit $status
