#!/usr/bin/env bash
# Prepares the demo program folder build/demo/ (run after the build; safe to run again):
#   - the bridge's executables (the window and the service), copied so that their program folder is the
#     demo folder;
#   - DravelRVX.xml with processing on, inbox and outbox beside it, the embedded database
#     "sqlite:rvx-demo.db" and the carrier codes of the two sample orders;
#   - the sample orders of scripts/demo/ in the inbox, unless they are still waiting there.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"
demo="$repo/build/demo"
mkdir -p "$demo/inbox" "$demo/outbox"

for name in DravelRVX dravelrvxd; do
  program="$repo/build/src/app/$name"
  [ -x "$program" ] || { echo "demo: build first ($program is missing)" >&2; exit 1; }
  # Replace by rename, so a copy can be refreshed while an older demo bridge still runs from it.
  if ! cmp -s "$program" "$demo/$name"; then
    cp "$program" "$demo/$name.new"
    mv -f "$demo/$name.new" "$demo/$name"
  fi
done

settings="$demo/DravelRVX.xml"
# Written when missing or when it belongs to a demo folder elsewhere; otherwise the operator's changes stay.
if [ ! -f "$settings" ] || ! grep -qF "<xRVXInkomend_Text>$demo/inbox<" "$settings"; then
  {
    printf '<?xml version="1.0" encoding="iso-8859-1"?>\n'
    printf '<Configuration>\n  <Hoofdscherm>\n'
    while IFS='=' read -r name value; do
      value="$(printf '%s' "$value" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g')"
      if [ -z "$value" ]; then printf '    <%s/>\n' "$name"; else printf '    <%s>%s</%s>\n' "$name" "$value" "$name"; fi
    done <<ENTRIES
FormVersion=0
Flags=0
PixelsPerInch=96
MinMaxPos=-1,-1,-1,-1
NormPos=0,0,0,0
xLoginDatabase_Text=rvxdemo
xLoginServer_Text=sqlite:rvx-demo.db
xLoginSQL_Text=
xPaswoordSQL_Text=
RVX_BDR_Text=1
RVX_DEB_Text=1
RVX_FILTER_Text=P
xRVXInkomend_Text=$demo/inbox
xRVXUitgaand_Text=$demo/outbox
RVX_Controle_Checked=TRUE
RVX_Vervoerder_Text=DRAVEL01
RVX_Vervoerder2_Text=DRAVEL02
Kentekens_Checked=FALSE
RVXLogboek_Checked=TRUE
RVXBackup_Checked=TRUE
DecimaalTeken_Text=.
RVX_RittenOpRekening_Checked=FALSE
RVX_Taxi_Text=T
RVX_Bus_Text=B
RVX_Rolstoelbus_Text=R
RVX_Tarief_Text=1
StandaardCombinatie_Checked=TRUE
RVXGebruiker_Text=0
SoortVervoer_Text=P
ENTRIES
    printf '  </Hoofdscherm>\n</Configuration>\n'
  } | sed 's/$/\r/' > "$settings.new"
  chmod 600 "$settings.new"
  mv -f "$settings.new" "$settings"
fi

for order in scripts/demo/*.xml; do
  [ -e "$demo/inbox/$(basename "$order")" ] || cp "$order" "$demo/inbox/"
done

echo "demo: program folder $demo"
echo "demo: inbox          $demo/inbox"
echo "demo: outbox         $demo/outbox"
echo "demo: database       $demo/rvx-demo.db (sqlite:rvx-demo.db)"
echo "demo: activity logs  $demo/RVX and $demo/RVX/LOGS"
