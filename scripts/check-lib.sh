# The verdict lines of the package's checks (test-package.sh, test-instructions.sh): sourced,
# never run. Each check prints "ok" or "FAIL" with what it checks; `failures` counts the
# failed ones.
failures=0
pass() { echo "ok   $*"; }
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}
check() { # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@" >/dev/null 2>&1; then pass "$what"; else fail "$what"; fi
}
