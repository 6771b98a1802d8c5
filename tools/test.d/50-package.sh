# Packages: the Linux .deb is built, checked by lintian and dpkg-deb, extracted and run; the
# manual pages are rendered by mandoc and man.
set -eu
tools/install-deps.sh build python3 dpkg-dev file lintian mandoc man-db
cmake --workflow --preset package
