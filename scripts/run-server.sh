#!/usr/bin/env bash
# Installs what is missing, builds, and starts the call server. Without a display the
# server runs offscreen. Extra arguments go to the server (for example --folder DIR);
# without --folder it runs on the sample data folder, made on first use.
exec bash "$(dirname "$0")/start.sh" server "$@"
