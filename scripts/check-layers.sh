#!/usr/bin/env bash
# Each library includes only the libraries below it, so that no include
# circle can form: platform, core, settings, notify and plugins, net,
# frames, irc, client, then ui and app. Prints each offending include.
set -euo pipefail
src=$(cd "$(dirname "$0")/../src" && pwd)
declare -A allowed=(
  [core]="core platform"
  [platform]="platform"
  [settings]="settings platform core"
  [notify]="notify settings platform core"
  [plugins]="plugins platform core"
  [net]="net settings platform core"
  [frames]="frames net notify settings platform core"
  [irc]="irc frames net notify plugins settings platform core"
  [client]="client irc frames net notify plugins settings platform core"
)
status=0
for layer in "${!allowed[@]}"; do
  while IFS= read -r hit; do
    file=${hit%%:*}
    dep=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$hit")
    if [[ " ${allowed[$layer]} " != *" $dep "* ]]; then
      echo "layering: $file includes $dep/"
      status=1
    fi
  done < <(grep -rHE '^#include "[a-z_]+/' "$src/$layer" --include=*.h --include=*.cpp \
             | grep -v "^$src/platform/qt/" || true)
done
exit $status
