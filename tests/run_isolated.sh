#!/bin/sh
# Runs a test with config and state folders of its own, fresh for every run,
# so no test reads the user's files or another test's.
dir=$(mktemp -d "${TMPDIR:-/tmp}/gavel-test.XXXXXX") || exit 1
XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state" "$@"
status=$?
rm -rf "$dir"
exit $status
