#!/usr/bin/env bash
# Installs what is missing, builds, and starts the call client. Extra arguments go to the
# client; without --folder it runs on a folder that holds ServerIP.INI (server 127.0.0.1)
# and fresh copies of the sample server's Client files, so it calls the server that
# scripts/run-server.sh starts on this PC.
exec bash "$(dirname "$0")/start.sh" client "$@"
