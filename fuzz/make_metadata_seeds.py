#!/usr/bin/env python3
"""Writes the seed files of the carried-metadata fuzz target: small JPEG files with an ICC profile in
chunks, XMP packets with and without what a new picture drops, an extended packet and Photoshop's
IPTC resources, made from one of the JPEG seeds (run fuzz/make_jpeg_seeds.sh first); and a bare packet
for the packet scan."""
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "seeds", "jpeg_metadata")
os.makedirs(out, exist_ok=True)
base = open(os.path.join(here, "seeds", "jpeg", "baseline.jpg"), "rb").read()


def segment(marker, payload):
    return b"\xff" + bytes([marker]) + struct.pack(">H", len(payload) + 2) + payload


def jpeg(*segments):
    return base[:2] + b"".join(segments) + base[2:]


def icc_profile(space=b"RGB ", size=200):
    header = struct.pack(">I", size) + b"\0" * 4 + struct.pack(">I", 0x02100000) + b"mntr" + space + b"XYZ "
    header = header.ljust(36, b"\0") + b"acsp"
    header = header.ljust(128, b"\0")
    tags = struct.pack(">I", 1) + b"wtpt" + struct.pack(">II", 144, 20)
    white = b"XYZ \0\0\0\0" + struct.pack(">iii", 0xF6D6, 0x10000, 0xD32D)
    return (header + tags + white).ljust(size, b"\0")


def icc_chunk(number, count, data):
    return segment(0xE2, b"ICC_PROFILE\0" + bytes([number, count]) + data)


def xmp(packet):
    return segment(0xE1, b"http://ns.adobe.com/xap/1.0/\0" + packet)


def extended(data):
    return segment(0xE1, b"http://ns.adobe.com/xmp/extension/\0" + b"0" * 32 + struct.pack(">II", len(data), 0) + data)


def resource(number, data):
    return b"8BIM" + struct.pack(">H", number) + b"\0\0" + struct.pack(">I", len(data)) + data + b"\0" * (len(data) & 1)


def photoshop(resources):
    return segment(0xED, b"Photoshop 3.0\0" + resources)


def packet(properties, declarations=b""):
    return (b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
            b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
            b'<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"' + declarations + b">"
            + properties + b"</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>")


GAIN_MAP = (b' xmlns:hdrgm="http://ns.adobe.com/hdr-gain-map/1.0/" xmlns:xmpNote="http://ns.adobe.com/xmp/note/"'
            b' xmlns:Container="http://ns.google.com/photos/1.0/container/"'
            b' xmlns:Item="http://ns.google.com/photos/1.0/container/item/"'
            b' xmlns:GPano="http://ns.google.com/photos/1.0/panorama/"'
            b' hdrgm:Version="1.0" xmpNote:HasExtendedXMP="00000000000000000000000000000000" GPano:ProjectionType="equirectangular"')
DIRECTORY = (b'<Container:Directory><rdf:Seq><rdf:li rdf:parseType="Resource"><Container:Item Item:Mime="image/jpeg"'
             b' Item:Semantic="GainMap" Item:Length="100"/></rdf:li></rdf:Seq></Container:Directory>')
TITLE = b'<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Seed</rdf:li></rdf:Alt></dc:title>'
IPTC = b"\x1c\x02\x00\x00\x02\x00\x04\x1c\x02\x05\x00\x04Seed"

mixed = packet(TITLE + DIRECTORY, GAIN_MAP)
profile = icc_profile()

with open(os.path.join(out, "all_kinds.jpg"), "wb") as f:
    f.write(jpeg(icc_chunk(2, 2, profile[100:]), xmp(mixed), extended(b"<x:xmpmeta/>"),
                 segment(0xE2, b"MPF\0II*\0\x08\0\0\0"),
                 photoshop(resource(0x040C, b"thumbnail") + resource(0x0404, IPTC) + resource(0x0425, b"\0" * 16)),
                 icc_chunk(1, 2, profile[:100])))
with open(os.path.join(out, "gain_map_only.jpg"), "wb") as f:
    f.write(jpeg(xmp(packet(DIRECTORY, GAIN_MAP)), extended(b"<x:xmpmeta/>")))
with open(os.path.join(out, "iptc_split.jpg"), "wb") as f:
    stream = resource(0x03ED, b"\0" * 16) + resource(0x0404, IPTC)
    f.write(jpeg(photoshop(stream[:30]), photoshop(stream[30:])))
with open(os.path.join(out, "icc_gray.jpg"), "wb") as f:
    f.write(jpeg(icc_chunk(1, 1, icc_profile(b"GRAY"))))
with open(os.path.join(out, "packet_cut.jpg"), "wb") as f:
    f.write(jpeg(xmp(mixed[:len(mixed) // 2])))
with open(os.path.join(out, "packet.xmp"), "wb") as f:
    f.write(mixed)
