#!/usr/bin/env python3
"""Golden vectors of the network client's message formats, computed independently of the C++ code.

Writes signature_vectors.json beside this script. The tests read the committed JSON; run this
script again (python3 make_signature_vectors.py) only when a vector is added or a rule changes, and
commit both files together.

Everything here follows the written rules of the formats, with Python's own hmac, hashlib and a
bit-by-bit DES written from FIPS 46-3:
- HTTP "Signature" header: canonical request, string to sign, key chain, header value;
- datagram trailer: MD5(payload + secret + user id + body length + UDP label);
- Base32 short codes over a given alphabet;
- the DES block cipher with the published S-boxes (checked against the FIPS known answers) and
  with the test S-boxes of the build settings, and the text cipher built on it.

The secrets are the committed test values of cmake/HarbelNetSettings.cmake; the JSON carries them,
and the tests pass them explicitly, so the vectors hold whatever a build configures.
"""

import datetime
import hashlib
import hmac
import json
import os

SECRET = "Tq7#Lm2!Vx9$Rb4%Wn8&Kd3*Pz6(Hs1)Jf5-Gc0+Ya7=Ue2?Io9~Nr4^Xw8<Q"
HTTP_LABEL = "harbel request"
UDP_LABEL = "harbel packet"
DES_KEY = "20260630"
TEST_SBOXES = (
    "3f985ea2140c6d7b1b286ac4e9df7530e2cda5634b98f107028691bf3ad5ce473cb7d2614fe59a08fb57ca0982e14d"
    "365dfc7e3164a2b9802da31e578c9b4f603c481695ebd27fa0cd617f08a9e354b2ef2d0b9c173864a534127c8bef59"
    "6ad063d5e98ba0c741f2fb864a01c5e37d290436b9172eacdf584fcdae56872b3109db3aec965240178f2937f4d5a6"
    "ecb0181f7408a5c3d92be618cb564327df90ea205af19b37dec486da25b483c06e7f91536a27df90be841c54d178b3"
    "c09e6af2ca0fb59d3724861e7be1dfa62950384ca3cd07bf291e68457b063f8c4e1d9a520fbc4879d2361ae54957b3"
    "a28cedf06135a61c40edb7892f091d5f7e23cb486a"
)
ALPHABET = "EAMSYJPFD4TWNQIBHXR587CV2K3UZ96G"

assert len(SECRET) == 61 and len(HTTP_LABEL) == 14 and len(UDP_LABEL) == 13
assert len(TEST_SBOXES) == 512 and len(ALPHABET) == 32 and len(set(ALPHABET)) == 32

EMPTY_SHA256 = hashlib.sha256(b"").hexdigest()
EXCLUDED = ("content-length", "transfer-encoding", "accept-encoding")


# ---------------------------------------------------------------------------------------------
# HTTP signature

def split_target(url):
    """Path and query as libcurl sends them for these (simple) URLs: the path with bytes outside
    ASCII percent-encoded in lower-case hex, the query as written after the first '?'."""
    rest = url.split("://", 1)[1]
    cut = len(rest)
    for ch in "/?#":
        i = rest.find(ch)
        if i != -1:
            cut = min(cut, i)
    rest = rest[cut:]
    rest = rest.split("#", 1)[0]
    if "?" in rest:
        path, query = rest.split("?", 1)
    else:
        path, query = rest, ""
    if path == "":
        path = "/"
    encoded = "".join(c if ord(c) < 0x80 else "".join("%%%02x" % b for b in c.encode()) for c in path)
    return encoded, query


def sign_date(t):
    d = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc) + datetime.timedelta(seconds=t)
    return "%04d%02d%02dT%02d%02d%02dZ" % (d.year, d.month, d.day, d.hour, d.minute, d.second)


def http_signature(case):
    path, query = split_target(case["url"])
    lines = [case["method"], path.rstrip("/"), query.lstrip("?")]
    excluded = set(EXCLUDED) | {"signature"}
    names = []
    header_lines = []

    def walk(entries, hide_null):
        for name, value in entries:
            lower = name.lower()
            if lower in excluded:
                continue
            if value is None:
                if hide_null:
                    excluded.add(lower)
                continue
            header_lines.append(lower + ":" + value + "\n")
            names.append(lower)
            excluded.add(lower)

    if case["retry"]:
        walk(case["retryHeaders"], True)
    walk(case["headers"], False)
    body = bytes.fromhex(case["bodyHex"])
    canonical = "\n".join(lines) + "\n" + "".join(header_lines)
    canonical += hashlib.sha256(body).hexdigest() if body else EMPTY_SHA256

    date = sign_date(case["serverTime"])
    addition = case["addition"] or ""
    signed_names = ",".join(names)
    to_sign = "\n".join(["HMAC-SHA256", date, signed_names, "SIGNED-PAYLOAD", addition,
                         hashlib.sha256(canonical.encode()).hexdigest()])

    def mac(key, text):
        return hmac.new(key, text.encode(), hashlib.sha256).digest()

    k1 = mac(SECRET.encode(), str(case["userId"]))
    k2 = mac(k1, str(len(body)))
    k3 = mac(k2, HTTP_LABEL)
    signature = hmac.new(k3, to_sign.encode(), hashlib.sha256).hexdigest()
    value = "HMAC-SHA256;" + date + ";" + signed_names + ";SIGNED-PAYLOAD;" + signature
    if addition:
        value += ";" + addition
    out = dict(case)
    out.update(canonicalRequest=canonical, stringToSign=to_sign, signedNames=signed_names, date=date,
               signature=signature, headerValue=value)
    return out


def http_case(name, url, headers=(), retry_headers=(), body=b"", user_id=10001, server_time=1782820900,
              addition=None, retry=False, method="POST"):
    return {
        "name": name, "method": method, "url": url,
        "headers": [list(h) for h in headers], "retryHeaders": [list(h) for h in retry_headers],
        "bodyHex": body.hex(), "userId": user_id, "serverTime": server_time, "addition": addition,
        "retry": retry,
    }


API = "https://api.tamo.example"
JSON_HEADERS = [("Content-Type", "application/json"), ("Game-Client", "ver(1.0);game(tamo#C60#1.45.1#abroad)")]

HTTP_CASES = [
    http_case("no_body_time_zero", API + "/api/login", headers=JSON_HEADERS, server_time=0),
    http_case("json_body", API + "/api/user/info", headers=JSON_HEADERS + [("Token", "tok-123")],
              body=b'{"uid":10001,"items":[1,2,3]}'),
    http_case("with_addition", API + "/api/pay", headers=JSON_HEADERS, body=b"{}", addition="v2:abc"),
    http_case("empty_addition", API + "/api/pay", headers=JSON_HEADERS, body=b"{}", addition=""),
    http_case("root_path", API + "/", headers=JSON_HEADERS, body=b"x"),
    http_case("no_path", API, body=b"x"),
    http_case("double_slash_path", API + "/api//", body=b"x"),
    http_case("double_question_query", API + "/api/query??a=1&b=2", body=b"x"),
    http_case("query_kept_as_written", API + "/api/list?page=2&sort=-time&q=%41b", body=b"x"),
    http_case("case_duplicates", API + "/api/dup",
              headers=[("X-Trace", "first"), ("x-trace", "second"), ("X-TRACE", "third")], body=b"dup"),
    http_case("excluded_names", API + "/api/excl",
              headers=[("Content-Length", "3"), ("transfer-encoding", "chunked"), ("ACCEPT-ENCODING", "gzip"),
                       ("SiGnAtUrE", "stale"), ("Content-Encoding", "gzip"), ("X-Kept", "yes")], body=b"abc"),
    http_case("retry_headers", API + "/api/retry",
              headers=[("Token", "old"), ("Signature", "first-signature"), ("X-A", "1")],
              retry_headers=[("Token", "new"), ("X-B", "2"), ("x-a", "retry-a")], body=b"retry", retry=True),
    http_case("retry_headers_ignored_without_retry", API + "/api/retry",
              headers=[("Token", "old"), ("X-A", "1")], retry_headers=[("Token", "new")], body=b"retry"),
    http_case("empty_and_null_values", API + "/api/values",
              headers=[("X-Empty", ""), ("X-Null", None), ("x-null", "sent"), ("X-Spaces", "  kept as is  ")],
              body=b"v"),
    http_case("null_retry_header_hides", API + "/api/retry",
              headers=[("X-A", "1"), ("X-B", "2")], retry_headers=[("X-A", None)], body=b"r", retry=True),
    http_case("binary_body_big_numbers", API + "/api/bin", headers=[("Content-Type", "application/octet-stream")],
              body=bytes(range(256)) * 4, user_id=18446744073709551615, server_time=4102444799),
    http_case("negative_time", API + "/api/t", body=b"t", server_time=-1, user_id=0),
    http_case("non_ascii_path", API + "/\u00fcber/x?q=\u00fc", body=b"u", method="PUT"),
    http_case("get_method", API + "/api/get?x=1", method="GET", headers=[("Accept", "*/*")]),
]


# ---------------------------------------------------------------------------------------------
# Datagram trailer

def trailer(payload, user_id, body_length):
    text = (SECRET + str(user_id) + str(body_length) + UDP_LABEL).encode()
    return hashlib.md5(payload + text).hexdigest()


def message_id(value):
    return value.to_bytes(8, "little")


UDP_CASES = []
for name, payload, uid, blen in [
    ("empty_payload", b"", 0, 0),
    ("message_id_only", message_id(1), 10001, 0),
    ("typical", message_id(42) + b"\x01\x02hello", 10001, 7),
    ("negative_body_length", message_id(7) + b"neg", 5, -3),
    ("max_user", message_id(2**64 - 1) + bytes(range(32)), 2**64 - 1, 2**31 - 1),
]:
    t = trailer(payload, uid, blen)
    UDP_CASES.append({"name": name, "payloadHex": payload.hex(), "userId": uid, "bodyLength": blen,
                      "trailerHex": t, "wireHex": payload.hex() + t})


# ---------------------------------------------------------------------------------------------
# Base32

def b32_symbols(data):
    out = []
    for g in range(0, len(data), 5):
        group = data[g:g + 5]
        bits = int.from_bytes(group + bytes(5 - len(group)), "big")
        count = (8 * len(group) + 4) // 5
        out += [(bits >> (35 - 5 * s)) & 31 for s in range(count)]
    return out


def b32_bytes(symbols):
    out = b""
    for b in range(0, len(symbols), 8):
        block = symbols[b:b + 8]
        bits = 0
        for i in range(8):
            bits = (bits << 5) | (block[i] if i < len(block) else 0)
        count = 5 * len(block) // 8
        out += bytes((bits >> (32 - 8 * k)) & 255 for k in range(count))
    return out


def b32_encode_int(value, padding):
    data = (value & 0xFFFFFFFF).to_bytes(4, "little")
    text = "".join(ALPHABET[s] for s in b32_symbols(data))
    if padding:
        text += "=" * (-len(text) % 8)
    return text


def b32_decode_text(text):
    text = text.rstrip("=")
    data = b32_bytes([ALPHABET.index(c) if c in ALPHABET else 0 for c in text])
    if len(data) < 4:
        return 0
    return int.from_bytes(data[:4], "little", signed=True)


BASE32_INTS = []
for v in [0, 1, -1, -2**31, 2**31 - 1, 123456789, -123456789, 0x7A5C3E1F]:
    plain, padded = b32_encode_int(v, False), b32_encode_int(v, True)
    assert b32_decode_text(plain) == v and b32_decode_text(padded) == v
    BASE32_INTS.append({"value": v, "text": plain, "padded": padded,
                        "symbols": b32_symbols((v & 0xFFFFFFFF).to_bytes(4, "little"))})

BASE32_ARRAYS = []
for data in [b"", b"\xff", b"\x01\x02", b"abc", b"\x00\x00\x00\x01", b"hello", b"harbel", b"0123456789",
             bytes(range(250, 256)) + b"\x00\x80"]:
    symbols = b32_symbols(data)
    assert b32_bytes(symbols) == data
    BASE32_ARRAYS.append({"bytesHex": data.hex(), "symbols": symbols})

BASE32_TEXTS = []
for text in ["", "E", "EAMSYJ", "EAMSYJ=", "EAMSYJP", "EAMSYJP=", "EAMSYJPF", "eamsyjp", "LLLLLLL",
             "AAAAAAAAAAAAAAAA", "2K3UZ96G"]:
    BASE32_TEXTS.append({"text": text, "value": b32_decode_text(text)})


# ---------------------------------------------------------------------------------------------
# DES (FIPS 46-3), one list element per bit

IP = [58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4, 62, 54, 46, 38, 30, 22, 14, 6,
      64, 56, 48, 40, 32, 24, 16, 8, 57, 49, 41, 33, 25, 17, 9, 1, 59, 51, 43, 35, 27, 19, 11, 3,
      61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7]
FP = [IP.index(i) + 1 for i in range(1, 65)]  # the inverse of IP
PC1 = [57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18, 10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52,
       44, 36, 63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22, 14, 6, 61, 53, 45, 37, 29, 21, 13, 5,
       28, 20, 12, 4]
SHIFTS = [1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1]
PC2 = [14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10, 23, 19, 12, 4, 26, 8, 16, 7, 27, 20, 13, 2, 41, 52, 31,
       37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32]
E = [32, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 8, 9, 10, 11, 12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19,
     20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1]
P = [16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10, 2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30,
     6, 22, 11, 4, 25]
STANDARD_SBOXES = [
    [14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7, 0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
     4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0, 15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13],
    [15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10, 3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15, 13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9],
    [10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8, 13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
     13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7, 1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12],
    [7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15, 13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
     10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4, 3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14],
    [2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9, 14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
     4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14, 11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3],
    [12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11, 10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
     9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6, 4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13],
    [4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1, 13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
     1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2, 6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12],
    [13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
     7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8, 2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11],
]
CONFIG_SBOXES = [[int(TEST_SBOXES[64 * b + i], 16) for i in range(64)] for b in range(8)]


def to_bits(block):
    return [(byte >> (7 - j)) & 1 for byte in block for j in range(8)]


def from_bits(bits):
    return bytes(int("".join(map(str, bits[8 * i:8 * i + 8])), 2) for i in range(len(bits) // 8))


def subkeys(key):
    kb = to_bits(key)
    cd = [kb[i - 1] for i in PC1]
    c, d = cd[:28], cd[28:]
    keys = []
    for s in SHIFTS:
        c, d = c[s:] + c[:s], d[s:] + d[:s]
        keys.append([(c + d)[i - 1] for i in PC2])
    return keys


def des_block(block, key, sboxes, decrypt=False):
    keys = subkeys(key)
    if decrypt:
        keys = keys[::-1]
    bits = [to_bits(block)[i - 1] for i in IP]
    left, right = bits[:32], bits[32:]
    for k in keys:
        x = [right[i - 1] ^ k[j] for j, i in enumerate(E)]
        s_out = []
        for b in range(8):
            six = x[6 * b:6 * b + 6]
            row = 2 * six[0] + six[5]
            col = 8 * six[1] + 4 * six[2] + 2 * six[3] + six[4]
            v = sboxes[b][16 * row + col]
            s_out += [(v >> (3 - j)) & 1 for j in range(4)]
        f = [s_out[i - 1] for i in P]
        left, right = right, [a ^ b for a, b in zip(left, f)]
    pre = right + left
    return from_bits([pre[i - 1] for i in FP])


# Known answers of the published DES (FIPS 46 / SP 800-17), checking this DES before it is trusted.
STANDARD_KAT = [
    ("133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"),
    ("0e329232ea6d0d73", "8787878787878787", "0000000000000000"),
    ("0101010101010101", "95f8a5e5dd31d900", "8000000000000000"),
    ("0101010101010101", "0000000000000000", "8ca64de9c1b123a7"),
    ("8001010101010101", "0000000000000000", "95a8d72813daa94d"),
    ("3000000000000000", "1000000000000001", "958e6e627a05557b"),
]
for key, plain, cipher in STANDARD_KAT:
    got = des_block(bytes.fromhex(plain), bytes.fromhex(key), STANDARD_SBOXES)
    assert got.hex() == cipher, (key, plain, got.hex(), cipher)
    assert des_block(got, bytes.fromhex(key), STANDARD_SBOXES, True).hex() == plain

CONFIG_BLOCKS = []
for key, plain in [(DES_KEY.encode(), b"harbel!!"), (DES_KEY.encode(), bytes(8)), (DES_KEY.encode(), b"\xff" * 8),
                   (b"12345678", b"abcdefgh")]:
    c = des_block(plain, key, CONFIG_SBOXES)
    assert des_block(c, key, CONFIG_SBOXES, True) == plain
    CONFIG_BLOCKS.append({"keyHex": key.hex(), "plainHex": plain.hex(), "cipherHex": c.hex()})


def text_encrypt(message):
    data = message.encode()
    out = b""
    for i in range(0, len(data), 8):
        piece = data[i:i + 8]
        out += des_block(piece + bytes(8 - len(piece)), DES_KEY.encode(), CONFIG_SBOXES)
    return out


TEXT_CIPHER = []
for message in ["a", "12345678", "123456789", "hello, harbel", "\u4f60\u597d\uff0c\u4e16\u754c", "x" * 40]:
    c = text_encrypt(message)
    # The cipher text as characters 0-255, written as UTF-8 for the scripts.
    TEXT_CIPHER.append({"message": message, "cipherHex": c.hex(), "cipherUtf8Hex": c.decode("latin-1").encode().hex()})


def main():
    vectors = {
        "comment": "Generated by make_signature_vectors.py; do not edit by hand.",
        "keys": {"secret": SECRET, "httpLabel": HTTP_LABEL, "udpLabel": UDP_LABEL, "desKey": DES_KEY,
                 "sboxes": TEST_SBOXES, "base32Alphabet": ALPHABET},
        "http": [http_signature(c) for c in HTTP_CASES],
        "udp": UDP_CASES,
        "base32": {"ints": BASE32_INTS, "arrays": BASE32_ARRAYS, "texts": BASE32_TEXTS},
        "des": {"standard": [{"keyHex": k, "plainHex": p, "cipherHex": c} for k, p, c in STANDARD_KAT],
                "configured": CONFIG_BLOCKS},
        "textCipher": TEXT_CIPHER,
    }
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "signature_vectors.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(vectors, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
