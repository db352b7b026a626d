# Shared by the end-to-end scripts beside this file: running the program as a user without root
# rights, and reporting one case.
# shellcheck shell=bash

# copy_suppressions <folder>: the sanitizers' suppression files copied into <folder>, where a user
# without root rights can read them (build folders may lie where that user cannot go), with
# LSAN_OPTIONS and TSAN_OPTIONS pointed at the copies when they name suppressions at all.
copy_suppressions() {
    local folder="$1" given
    local tests
    tests="$(dirname "${BASH_SOURCE[0]}")/.."
    if [ -n "${LSAN_OPTIONS:-}" ] && [ -f "$tests/lsan.supp" ]; then
        cp "$tests/lsan.supp" "$folder/lsan.supp"
        chmod 644 "$folder/lsan.supp"
        export LSAN_OPTIONS="suppressions=$folder/lsan.supp"
    fi
    if [[ "${TSAN_OPTIONS:-}" == *suppressions=* ]] && [ -f "$tests/tsan.supp" ]; then
        cp "$tests/tsan.supp" "$folder/tsan.supp"
        chmod 644 "$folder/tsan.supp"
        given="${TSAN_OPTIONS#*suppressions=}"
        export TSAN_OPTIONS="${TSAN_OPTIONS/"suppressions=${given%%:*}"/suppressions=$folder/tsan.supp}"
    fi
}

# What runs a command as the user nobody when we are root (whom file modes do not stop); nothing
# otherwise.
# shellcheck disable=SC2034 # used by the scripts that source this file
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
    as_user=()
fi

# expect_run <exit code> <output> <expected line>...: sets the caller's $problems to what the run
# got wrong of these: an exit code other than 0, each expected line the output lacks.
expect_run() {
    local code="$1" output="$2" line
    shift 2
    problems=()
    [ "$code" -eq 0 ] || problems+=("exit code $code")
    for line in "$@"; do
        grep -qxF -- "$line" <<<"$output" || problems+=("no line \"$line\"")
    done
}

# report_case <description> <output> [problem...]: "ok: <description>" without problems, else
# "FAIL: <description>: <problems>" and the program's output, counted in $failures.
failures=0
report_case() {
    local description="$1" output="$2"
    shift 2
    if [ "$#" -eq 0 ]; then
        echo "ok: $description"
    else
        failures=$((failures + 1))
        echo "FAIL: $description: $*"
        echo "$output"
    fi
}
