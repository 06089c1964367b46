#!/usr/bin/env bash
# Unpacks the IRC servers the interoperability tests run against, from
# Debian's packages, without installing them: they conflict with one another
# and with ngircd, and installing them would start system-wide services.
# Each package is fetched with `apt-get download` and unpacked with
# `dpkg -x` into build/servers/<package> (or $SELTR_SERVERS_DIR), once per
# package version. A server that cannot be fetched is left out with a
# warning; its tests skip and say why.
#
# Two of them know their files only by compiled-in absolute paths (ircd-irc2
# has no option for its configuration file; ircd-hybrid loads its core
# modules and reads /etc/resolv.conf from fixed places). Their unpacked
# binaries get those strings rewritten, in place and of the same length, to
# names relative to the folder they run in, so that each test's private
# folder holds its configuration and the server asks no resolver but the one
# the test names.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dest=${SELTR_SERVERS_DIR:-$root/build/servers}
packages=(inspircd ircd-hybrid ircd-irc2 znc atheme-services)
mkdir -p "$dest"

# Rewrites each NUL-terminated string FROM in FILE to TO (no longer than
# FROM), padded with NULs. Fails when a string is not found.
rewrite_strings() {
  local file=$1
  shift
  perl -0777 -i -pe '
    BEGIN { @pairs = splice(@ARGV, 0, -1); }
    while (my ($from, $to) = splice(@pairs, 0, 2)) {
      my $pad = "\x00" x (length($from) - length($to));
      my $n = s/\x00\Q$from\E\x00/\x00$to$pad\x00/g;
      die "$from not found\n" unless $n;
    }' "$@" "$file"
}

patch_package() {
  local pkg=$1 dir=$2
  case $pkg in
    ircd-hybrid)
      rewrite_strings "$dir/usr/sbin/ircd-hybrid" \
        /usr/lib/ircd-hybrid/modules//autoload/ modules/autoload/ \
        /usr/lib/ircd-hybrid/modules/ modules/ \
        /usr . \
        /etc/resolv.conf resolv.conf ;;
    ircd-irc2)
      rewrite_strings "$dir/usr/sbin/ircd" \
        /var/log/ircd/ircd.users ircd.users \
        /var/log/ircd/ircd.rejects ircd.rejects \
        /var/log/ircd/ircd.opers ircd.opers \
        /var/log/ircd/ircd ircd.log \
        /var/run/ircd/ircd.tune ircd.tune \
        /var/run/ircd/ircd.pid ircd.pid \
        /etc/ircd/ircd.conf ircd.conf \
        /etc/ircd/ircd.motd ircd.motd \
        /etc/ircd/ircd.m4 ircd.m4 \
        /etc/resolv.conf resolv.conf ;;
  esac
}

for pkg in "${packages[@]}"; do
  version=$(apt-cache policy "$pkg" 2>/dev/null | awk '/Candidate:/ { print $2 }')
  if [ -z "$version" ] || [ "$version" = "(none)" ]; then
    echo "warning: $pkg is not known to apt; its tests will skip" >&2
    continue
  fi
  if [ "$(cat "$dest/$pkg/.version" 2>/dev/null)" = "$version" ]; then continue; fi
  work=$(mktemp -d "$dest/.$pkg.XXXXXX")
  # apt-get download as root warns that its sandbox user cannot write here.
  if ! (cd "$work" && apt-get download -qq "$pkg" 2>&1 | grep -v 'Download is performed unsandboxed' >&2;
        ls ./*.deb >/dev/null 2>&1); then
    echo "warning: $pkg could not be downloaded; its tests will skip" >&2
    rm -rf "$work"
    continue
  fi
  if ! dpkg -x "$work"/*.deb "$work/root" || ! patch_package "$pkg" "$work/root"; then
    echo "warning: $pkg could not be unpacked; its tests will skip" >&2
    rm -rf "$work"
    continue
  fi
  echo "$version" >"$work/root/.version"
  rm -rf "$dest/$pkg"
  mv "$work/root" "$dest/$pkg"
  rm -rf "$work"
  echo "Unpacked $pkg $version into $dest/$pkg"
done
# Servers dropped to an unprivileged user (they refuse to run as root) must
# be able to read what was unpacked.
chmod -R a+rX "$dest"
exit 0
