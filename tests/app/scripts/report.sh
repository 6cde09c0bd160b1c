# How the installation scripts end (sourced, bash): a failure, or a skip (77)
# that CTest reports as such.
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
skip() {
    echo "SKIP: $*" >&2
    exit 77
}
