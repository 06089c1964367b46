#!/usr/bin/env bash
# Writes a private ngIRCd configuration into DIR for a server on 127.0.0.1:PORT.
# Further arguments are extra lines for the [Limits] section (for example
# "PingTimeout = 5"). SELTR_NGIRCD_LISTEN sets the addresses listened on
# (default 127.0.0.1; for example "::1"). Usage: ngircd-config.sh DIR PORT [LINE...]
set -euo pipefail
dir=$1 port=$2 listen=${SELTR_NGIRCD_LISTEN:-127.0.0.1}
shift 2
mkdir -p "$dir/conf.d"
cat > "$dir/ngircd.motd" <<MOTD
Seltra test server on port $port.
MOTD
{
  cat <<CONF
[Global]
	Name = irc.seltra.test
	Info = Seltra local IRC server
	Listen = $listen
	Ports = $port
	MotdFile = $dir/ngircd.motd
	PidFile = $dir/ngircd.pid
	ServerUID = $(id -u)
	ServerGID = $(id -g)

[Limits]
	MaxConnections = 0
	MaxConnectionsIP = 0
	MaxJoins = 0
	MaxNickLength = 30
	MaxPenaltyTime = 0
CONF
  for line in "$@"; do printf '\t%s\n' "$line"; done
  cat <<CONF

[Options]
	DNS = no
	Ident = no
	PAM = no
	ScrubCTCP = no
	IncludeDir = $dir/conf.d
CONF
} > "$dir/ngircd.conf"
