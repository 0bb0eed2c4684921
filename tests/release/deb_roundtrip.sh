#!/usr/bin/env bash
# Installs a Kvirbel package with apt-get and removes it again, as root, in
# a throwaway copy of this system: a private mount namespace whose root is
# an overlay of / kept on a tmpfs, entered with chroot. Nothing of it
# reaches the real system. Checks that the install puts the game, its
# sound helper, its manual page, the desktop entry, the icons and the
# metainfo in place and the game answers, and that apt-get remove leaves
# none of the package's files and no folder usr/share/doc/kvirbel,
# usr/lib/kvirbel or usr/libexec/kvirbel.
#
# usage: deb_roundtrip.sh DEB
# Status 0 when every check passed; 1 when one failed, each failure named
# on standard error; 77 when it cannot run here, the reason on standard
# output ("skip: ...").
set -uo pipefail

skip() { echo "skip: $*"; exit 77; }
failed=0
fail() { echo "deb_roundtrip: $*" >&2; failed=1; }

# ---- outside: what the run needs, then the same script in a namespace
if [[ ${1:-} != --inside ]]; then
  deb=$(realpath "${1:?usage: deb_roundtrip.sh DEB}")
  [[ $(id -u) -eq 0 ]] || skip "installing a package needs root"
  for tool in unshare chroot apt-get dpkg-deb; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  top=$(mktemp -d /tmp/kvirbel-deb.XXXXXX)
  unshare --mount --propagation private "$0" --inside "$deb" "$top"
  status=$?
  rmdir "$top" 2>/dev/null || rm -rf "$top"
  exit $status
fi

# ---- inside the private mount namespace
deb=$2 top=$3
mount -t tmpfs kvirbel-deb "$top" 2>/dev/null || skip "no tmpfs can be mounted in a private namespace"
mkdir "$top/upper" "$top/work" "$top/root"
root=$top/root
if ! err=$(mount -t overlay overlay -o "lowerdir=/,upperdir=$top/upper,workdir=$top/work" "$root" 2>&1); then
  skip "no overlay of / can be mounted here: $err"
fi
for d in proc dev sys; do mount --rbind "/$d" "$root/$d" || skip "/$d cannot be bound into the copy"; done
if chroot "$root" dpkg-query -W -f='${Status}' kvirbel 2>/dev/null | grep -q "install ok"; then
  skip "kvirbel is installed on this system already"
fi

# The package's own files and folders, as paths under the root.
mapfile -t entries < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./||; /^$/d')
files=() folders=()
for e in "${entries[@]}"; do
  if [[ $e == */ ]]; then folders+=("${e%/}"); else files+=("$e"); fi
done

cp "$deb" "$root/tmp/kvirbel.deb"
apt() { chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get -y -q "$@"; }
# Nothing is fetched: what the package recommends may not be here.
if ! out=$(apt install --no-install-recommends /tmp/kvirbel.deb 2>&1); then
  fail "apt-get install failed:"$'\n'"$out"
  exit 1
fi

id=org.kvirbel.kvirbel
wanted=(usr/games/kvirbel usr/libexec/kvirbel/kvirbel-speaker
        usr/share/man/man6/kvirbel.6.gz usr/share/applications/$id.desktop
        usr/share/metainfo/$id.metainfo.xml usr/share/doc/kvirbel/copyright)
for size in 48 64 128 192 256 512; do wanted+=("usr/share/icons/hicolor/${size}x$size/apps/$id.png"); done
for f in "${wanted[@]}"; do [[ -f $root/$f ]] || fail "not installed: /$f"; done
for f in "${files[@]}"; do [[ -e $root/$f || -L $root/$f ]] || fail "in the package but not installed: /$f"; done
version=$(chroot "$root" /usr/games/kvirbel --version 2>&1) || fail "the installed game does not answer: $version"
[[ $version == "kvirbel $(dpkg-deb -f "$deb" Version)" ]] || fail "the installed game says: $version"

if ! out=$(apt remove kvirbel 2>&1); then
  fail "apt-get remove failed:"$'\n'"$out"
  exit 1
fi
for f in "${files[@]}"; do [[ -e $root/$f || -L $root/$f ]] && fail "left after removal: /$f"; done
for d in usr/share/doc/kvirbel usr/lib/kvirbel usr/libexec/kvirbel; do
  [[ -e $root/$d ]] && fail "left after removal: /$d/ ($(find "$root/$d" | sed "s|^$root||" | tr '\n' ' '))"
done
for d in "${folders[@]}"; do
  [[ $d == *kvirbel* && -e $root/$d ]] && fail "left after removal: /$d/"
done
exit $failed
