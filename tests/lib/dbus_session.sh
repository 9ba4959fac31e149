# Sourced first by scripts that need a private D-Bus session of their own:
# runs the sourcing script again, with its arguments, inside dbus-run-session
# (which ends the bus and what it started when the script ends).
if [ -z "${OMBRIX_IN_DBUS_SESSION:-}" ]; then
  export OMBRIX_IN_DBUS_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi
