# Steps of a shell test that explain their own failure. Sourced; set
# `work` (a folder of the test's own) before calling them.
#
#   step CMD...       runs CMD; $status is its exit status, $out its standard
#                     output without the CR of a Windows line end, $err its
#                     standard error. Never fails by itself.
#   watch_log FILE... files shown when the test fails (a simulator's lines);
#                     a folder stands for every file in it
#   fail WHAT         says WHAT, then the last step (its command, exit status,
#                     output and error) and every watched file; exits 1
#   wait_for_line FILE PATTERN SECONDS [PID]
#                     waits until a line of FILE matches the extended regular
#                     expression PATTERN (whole lines only); fails at the
#                     deadline, or at once
#                     when PID (a process that writes FILE) has ended
#
# Under set -e, an unexpected failure of any other command is reported as
# fail does, with its line.

step_command=
status=0
out=
err=
step_logs=()

step() {
    step_command=$(printf '%q ' "$@")
    status=0
    "$@" >"$work/step.out" 2>"$work/step.err" || status=$?
    out=$(tr -d '\r' <"$work/step.out")
    err=$(tr -d '\r' <"$work/step.err")
}

watch_log() {
    step_logs+=("$@")
}

fail() {
    trap - ERR
    echo "FAIL: $*"
    if [ -n "$step_command" ]; then
        echo "--- last step: $step_command"
        echo "--- exit status: $status"
        echo "--- standard output:"
        printf '%s\n' "$out"
        echo "--- standard error:"
        printf '%s\n' "$err"
    fi
    local f
    for f in "${step_logs[@]}"; do
        if [ -d "$f" ]; then
            find "$f" -maxdepth 1 -type f ! -name 'step.*' -exec sh -c 'for x; do echo "--- $x:"; cat "$x"; done' sh {} +
        elif [ -e "$f" ]; then
            echo "--- $f:"
            cat "$f"
        else
            echo "--- $f: (not there)"
        fi
    done
    exit 1
}

# The whole lines of FILE, without CRs: a line still being written is left
# out (half a port number is another port).
whole_lines() {
    local content
    content=$(cat "$1" 2>/dev/null; echo x)
    content=${content%x}
    case $content in
    *$'\n') ;;
    *$'\n'*) content=${content%$'\n'*}$'\n' ;;
    *) content= ;;
    esac
    printf '%s' "$content" | tr -d '\r'
}

wait_for_line() {
    local file=$1 pattern=$2 seconds=$3 pid=${4:-}
    local deadline=$((SECONDS + seconds))
    while :; do
        whole_lines "$file" | grep -q -E -- "$pattern" && return 0
        if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
            # One more look: the line may have come just before the end.
            whole_lines "$file" | grep -q -E -- "$pattern" && return 0
            fail "no line matching '$pattern' in $file: its writer ended"
        fi
        [ $SECONDS -lt $deadline ] || fail "no line matching '$pattern' in $file within $seconds s"
        sleep 0.05
    done
}

case $- in *e*) trap 'fail "line $LINENO: $BASH_COMMAND"' ERR ;; esac
