#!/bin/sh
# Runs the README's two opening commands as a new user would: as root in a fresh Debian 12
# (bookworm) minbase chroot, on a copy of the committed tree (git archive HEAD). Prints each
# command, its exit status and how long it took.
#
#   tools/try-bare-debian.sh [build|all] [DIR]
#     build  the first command only: install the compiler, build the programs, convert the sample
#     all    the first command, then the test command (default; installs Wine and the rest and
#            runs every test, which takes a good while)
#     DIR    where the chroot is made (default: a new folder under /var/tmp); it is removed at
#            the end unless KEEP_CHROOT=1
#
# Needs root, debootstrap and the Debian archive (MIRROR, default http://deb.debian.org/debian).
# The chroot gets /proc, /sys, /dev (with /dev/pts and /dev/shm) and a /tmp of its own: Wine,
# the pseudo-terminal tests and the tests that mount a small file system need them.
set -eu
what=${1:-all}
case $what in build | all) ;; *) echo "usage: $0 [build|all] [DIR]" >&2; exit 2 ;; esac
repo=$(cd "$(dirname "$0")/.." && pwd)
root=${2:-$(mktemp -d /var/tmp/bare-debian.XXXXXX)}
mirror=${MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" = 0 ] || { echo "$0: run this as root" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "$0: debootstrap is not installed" >&2; exit 2; }
chmod 755 "$root"  # it becomes /, which every user must be able to pass through

# The README opens with the two commands, each on a line of its own indented by four spaces.
first=$(sed -n 's/^    \(.*\)/\1/p' "$repo/README.md" | sed -n 1p)
second=$(sed -n 's/^    \(.*\)/\1/p' "$repo/README.md" | sed -n 2p)

mounted=""
cleanup() {
  for m in $mounted; do umount -R "$root/$m" 2>/dev/null || umount -lR "$root/$m" || true; done
  if [ "${KEEP_CHROOT:-0}" = 1 ]; then
    echo "chroot kept in $root"
  else
    rm -rf "${root:?}"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

now() { date +%s; }

start=$(now)
echo "==> debootstrap --variant=minbase bookworm $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
  tail -20 "$root.debootstrap.log"
  exit 1
}
rm -f "$root.debootstrap.log"
echo "    $(($(now) - start)) s"

cp /etc/resolv.conf "$root/etc/resolv.conf"
# No service starts inside the chroot while packages are installed.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

# Kernel file systems: slaves of the host's, so that nothing mounted or unmounted here reaches it.
mount -t proc proc "$root/proc" && mounted="proc $mounted"
for fs in sys dev; do
  mount --rbind "/$fs" "$root/$fs" && mounted="$fs $mounted"
  mount --make-rslave "$root/$fs"
done
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp" && mounted="tmp $mounted"

mkdir -p "$root/root/korvelin"
git -C "$repo" archive --format=tar HEAD | tar -x -C "$root/root/korvelin"
echo "==> tree: $(git -C "$repo" log -1 --format='%h %s')"

in_chroot() {
  chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/sh -c "cd /root/korvelin && $1"
}

run_step() {
  echo "==> $1"
  t0=$(now)
  status=0
  in_chroot "$1" || status=$?
  echo "==> exit status $status after $(($(now) - t0)) s"
  return $status
}

run_step "$first"
[ -f "$root/root/korvelin/examples/sample.htm" ] || { echo "no examples/sample.htm made" >&2; exit 1; }
if [ "$what" = all ]; then
  run_step "$second"
fi
[ "$what" = all ] && passed="both README commands" || passed="the README's first command"
echo "==> $passed passed in a fresh Debian 12 minbase chroot ($(($(now) - start)) s in all)"
