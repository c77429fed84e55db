# Makes the Debian package afresh in OUT with CPack: a package left from an earlier run must not
# stand in for one that failed to be made.
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${CPACK}" --config "${CONFIG}" -G DEB -B "${OUT}" COMMAND_ERROR_IS_FATAL ANY)
