# Sourced by ./test.sh and tests/support/suite_under_load.sh: the sanitizers'
# options for a tree's tests. Any report fails the test.
#
#   qel_export_sanitizer_options address   address + undefined behaviour
#   qel_export_sanitizer_options thread    thread sanitizer
qel_export_sanitizer_options()
{
    local suppressions
    suppressions="$(cd "$(dirname "${BASH_SOURCE[0]}")/../realtime/sanitizers" && pwd)"
    case "$1" in
        address)
            export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1:suppressions=$suppressions/asan.supp"
            export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
            export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$suppressions/ubsan.supp"
            ;;
        thread)
            export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp"
            ;;
    esac
}
