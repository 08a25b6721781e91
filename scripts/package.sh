#!/usr/bin/env bash
# Builds the Debian package into build-deb/, checks it with lintian, installs it with apt-get
# and starts the installed program as an ordinary user and as root
# (tests/install/check-installed-program.sh). Run as root on Debian 12 after scripts/setup.sh.
#
# The package is built without its tests (DEB_BUILD_OPTIONS=nocheck: only the program and what
# it installs are compiled), since scripts/test.sh has run them all by then; KESTREL_DEB_TESTS=1
# builds them and runs the unit tests inside the package build as well.
#
#   scripts/package.sh [build|check|all]
#
# "build" builds the package into build-deb/ and stops; "check" takes the package built before
# through lintian, the install and the start; "all" (the default) does both.
set -uo pipefail

step=${1:-all}
case $step in build | check | all) ;; *) echo "package.sh: unknown step $step" >&2; exit 2 ;; esac

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${KESTREL_JOBS:-2}
out=$root/build-deb

fail() {
    echo "package.sh: $*" >&2
    exit 1
}
[[ $(id -u) -eq 0 ]] || fail "run as root (it installs the package)"
for tool in dpkg-buildpackage dh lintian apt-get; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

options="parallel=$jobs"
[[ ${KESTREL_DEB_TESTS:-0} == 1 ]] || options="nocheck $options"

cd "$root" || exit 1
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
deb=$out/kestrel_${version}_${arch}.deb

if [[ $step != check ]]; then
    rm -rf "$out"
    mkdir -p "$out"

    started=$SECONDS
    if ! DEB_BUILD_OPTIONS=$options dpkg-buildpackage -b -us -uc >"$out/build.log" 2>&1; then
        tail -60 "$out/build.log" >&2
        fail "the package did not build (all of it in $out/build.log)"
    fi
    echo "package.sh: built in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s" \
        "(DEB_BUILD_OPTIONS=\"$options\")"

    # dpkg-buildpackage leaves its results beside the source tree: every file debian/files names,
    # and the .changes. Into build-deb/ with them, and the tree cleaned of the build.
    mapfile -t made < <(cut -d' ' -f1 debian/files)
    made+=("kestrel_${version}_${arch}.changes")
    for f in "${made[@]}"; do
        mv "$root/../$f" "$out/" || fail "dpkg-buildpackage made no ../$f"
    done
    debian/rules clean >>"$out/build.log" 2>&1 || fail "debian/rules clean failed"
fi
[[ $step == build ]] && exit 0

[[ -f $deb ]] || fail "no $deb (build it first: scripts/package.sh build)"
dpkg-deb --info "$deb" | sed -n 's/^ \(Depends\|Version\|Installed-Size\):/package.sh: &/p'

# Errors fail the road; warnings and notes stay in the log for a reader to weigh.
lintian --fail-on error --display-info "$deb" | tee "$out/lintian.log"
[[ ${PIPESTATUS[0]} -eq 0 ]] || fail "lintian found errors in $deb"

apt-get install -y -q -o Dpkg::Use-Pty=0 -o DPkg::Lock::Timeout=600 "$deb" >"$out/install.log" 2>&1 || {
    cat "$out/install.log" >&2
    fail "apt-get could not install $deb"
}
installed=$(dpkg-query -W -f='${Version}' kestrel)
[[ $installed == "$version" ]] || fail "installed kestrel is $installed, not $version"
# The ident port's bind helper holds the one capability; the windowed program none at all, so
# that it never runs in secure-execution mode (where the session bus, and the keyring with it,
# would be out of its reach).
helper=/usr/lib/kestrel/kestrel-identd-bind
command -v getcap >/dev/null || fail "getcap is missing (scripts/setup.sh installs libcap2-bin)"
getcap "$helper" | grep -q cap_net_bind_service ||
    fail "postinst did not give $helper cap_net_bind_service"
[[ -z $(getcap /usr/bin/kestrel) ]] || fail "/usr/bin/kestrel carries a capability: $(getcap /usr/bin/kestrel)"

bash "$root/tests/install/check-installed-program.sh" /usr/bin/kestrel
