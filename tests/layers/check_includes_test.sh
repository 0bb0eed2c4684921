#!/usr/bin/env bash
# scripts/check-includes on a scratch copy of the tree, one include added
# per case: the system headers it must refuse where they are added, and
# those it must let be. The unchanged copy passes first.
#
# usage: check_includes_test.sh SOURCE_DIR
set -uo pipefail
src=${1:?usage: check_includes_test.sh SOURCE_DIR}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for d in cmake docs pc host wait tui sound engine decor app desktop; do
  cp -r "$src/$d" "$scratch/$d"
done
check="$src/scripts/check-includes"

failed=0
if ! out=$("$check" "$scratch"); then
  echo "the unchanged copy is refused:"
  echo "$out"
  failed=1
fi

# FILE, the header added to its first line, and what the check must say
# (a refusal that names the file, or "" when the include is fine there).
cases=(
  "app/menu.cpp|fcntl.h|app/menu.cpp:1: includes <fcntl.h>, a POSIX file header"
  "engine/stackle.cpp|sys/stat.h|engine/stackle.cpp:1: includes <sys/stat.h>, a POSIX file header"
  "tui/tui_tc.h|dirent.h|tui/tui_tc.h:1: includes <dirent.h>, a POSIX file header"
  "app/menu.cpp|curses.h|app/menu.cpp:1: includes <curses.h>, a terminfo header"
  "host/sim/sim.cpp|term.h|host/sim/sim.cpp:1: includes <term.h>, a terminfo header"
  "host/term/term.cpp|alsa/asoundlib.h|host/term/term.cpp:1: includes <alsa/asoundlib.h>, an ALSA header"
  "app/kvirbel.cpp|fcntl.h|"
  "host/files/folders.cpp|fcntl.h|"
  "pc/pc.cpp|sys/types.h|"
  "host/term/look.cpp|curses.h|"
  "host/speaker/synth.cpp|alsa/asoundlib.h|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r file header want <<<"$c"
  cp "$scratch/$file" "$scratch/$file.orig"
  { echo "#include <$header>"; cat "$scratch/$file.orig"; } >"$scratch/$file"
  out=$("$check" "$scratch")
  status=$?
  mv "$scratch/$file.orig" "$scratch/$file"
  if [[ -n $want ]]; then
    if [[ $status -eq 0 || $out != *"$want"* ]]; then
      echo "<$header> in $file: want a refusal \"$want\", got status $status: $out"
      failed=1
    fi
  elif [[ $status -ne 0 ]]; then
    echo "<$header> in $file: refused, but it belongs there: $out"
    failed=1
  fi
done
exit $failed
