"""DER building and SM2 / RSA signing for the seeds of the signature
harnesses (imported by make_seeds.py).

Keys and certificates come from the openssl command (OpenSSL 3); every
structure around them is written here, element by element, so a seed can
hold what the command cannot make (SM2 CMS, seal signatures, plain signed
values). Keys are new on every run, so these seeds change each time the
script runs; only their structure matters.
"""

import base64
import hashlib
import os
import pathlib
import subprocess
import tempfile
import time

SM2_ID = "1234567812345678"
SM3_WITH_SM2 = "1.2.156.10197.1.501"
SM3 = "1.2.156.10197.1.401"


# --- DER -------------------------------------------------------------------

def der(tag, content):
    n = len(content)
    if n < 0x80:
        length = bytes([n])
    else:
        octets = n.to_bytes((n.bit_length() + 7) // 8, "big")
        length = bytes([0x80 | len(octets)]) + octets
    return bytes([tag]) + length + content


def seq(*parts):
    return der(0x30, b"".join(parts))


def der_set(*parts):
    return der(0x31, b"".join(parts))


def integer(value):
    length = max(1, (value.bit_length() + 8) // 8)
    return der(0x02, value.to_bytes(length, "big", signed=True))


def oid(dotted):
    arcs = [int(a) for a in dotted.split(".")]
    values = [arcs[0] * 40 + arcs[1]] + arcs[2:]
    out = bytearray()
    for v in values:
        chunk = [v & 0x7F]
        v >>= 7
        while v:
            chunk.append(0x80 | (v & 0x7F))
            v >>= 7
        out += bytes(reversed(chunk))
    return der(0x06, bytes(out))


def octets(data):
    return der(0x04, data)


def bits(data, unused=0):
    return der(0x03, bytes([unused]) + data)


def utf8(text):
    return der(0x0C, text.encode())


def ia5(text):
    return der(0x16, text.encode())


def gtime(text):
    return der(0x18, text.encode())


def utctime(text):
    return der(0x17, text.encode())


def explicit(n, *parts):
    return der(0xA0 + n, b"".join(parts))


def members(element):
    """The elements inside one constructed element (identifier, length, content)."""
    out, at = [], 0
    content = element_content(element)
    while at < len(content):
        length = element_length(content[at:])
        out.append(content[at:at + length])
        at += length
    return out


def element_length(data):
    n = data[1]
    if n < 0x80:
        return 2 + n
    count = n & 0x7F
    return 2 + count + int.from_bytes(data[2:2 + count], "big")


def element_content(element):
    n = element[1]
    head = 2 if n < 0x80 else 2 + (n & 0x7F)
    return element[head:element_length(element)]


def sm3(data):
    return hashlib.new("sm3", data).digest()


def algorithm(dotted, null=False):
    return seq(oid(dotted), der(0x05, b"") if null else b"")


def now_gtime(offset=0):
    return time.strftime("%Y%m%d%H%M%SZ", time.gmtime(time.time() + offset))


# --- keys and certificates ---------------------------------------------------

class Pki:
    """Keys, certificates and signatures made with the openssl command in a
    temporary folder that lives as long as the object."""

    def __init__(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.dir = pathlib.Path(self._tmp.name)
        self._serial = 0x1000

    def _run(self, *args, data=None):
        return subprocess.run(["openssl", *args], input=data, check=True, capture_output=True).stdout

    def key(self, name, kind="SM2"):
        path = self.dir / f"{name}.key"
        if kind == "SM2":
            self._run("genpkey", "-algorithm", "SM2", "-out", str(path))
        else:
            self._run("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", str(path))
        return path

    def cert(self, name, key, subject, issuer=None, issuer_key=None, extensions=(), serial=None):
        """A DER certificate of `key`, self-signed or signed by issuer / issuer_key
        (a PEM path and a key path), with SM3withSM2 for SM2 keys."""
        sm2 = "SM2" in self._run("pkey", "-in", str(key), "-noout", "-text").decode()
        digest = ["-sm3", "-sigopt", f"distid:{SM2_ID}"] if sm2 else ["-sha256"]
        ext = self.dir / f"{name}.ext"
        ext.write_text("\n".join(extensions) + "\n")
        pem = self.dir / f"{name}.pem"
        if serial is None:
            self._serial += 1
            serial = self._serial
        if issuer is None:
            self._run("req", "-x509", "-new", "-key", str(key), *digest, "-subj", subject, "-days", "3650",
                      "-set_serial", str(serial), "-extensions", "v3", "-config", str(self._config(extensions)),
                      "-out", str(pem))
        else:
            csr = self.dir / f"{name}.csr"
            self._run("req", "-new", "-key", str(key), *digest, "-subj", subject, "-out", str(csr))
            check = ["-vfyopt", f"distid:{SM2_ID}"] if sm2 else []
            self._run("x509", "-req", "-in", str(csr), "-CA", str(issuer), "-CAkey", str(issuer_key), *digest, *check,
                      "-set_serial", str(serial), "-days", "3000", "-extfile", str(ext), "-out", str(pem))
        return self._run("x509", "-in", str(pem), "-outform", "DER"), pem

    def _config(self, extensions):
        config = self.dir / "req.cnf"
        config.write_text("[req]\ndistinguished_name = dn\n[dn]\n[v3]\n" + "\n".join(extensions) + "\n")
        return config

    def sm2_sign(self, key, data):
        """The DER SM2 signature (SM3, the default signer identity) of `data`."""
        path = self.dir / "data.bin"
        path.write_bytes(data)
        return self._run("pkeyutl", "-sign", "-inkey", str(key), "-rawin", "-digest", "sm3", "-in", str(path),
                         "-pkeyopt", f"distid:{SM2_ID}")

    def rsa_cms(self, cert_pem, key, content):
        """An RSA SignedData over `content`, carried inside it, by the openssl command."""
        path = self.dir / "content.bin"
        path.write_bytes(content)
        return self._run("cms", "-sign", "-in", str(path), "-signer", str(cert_pem), "-inkey", str(key),
                         "-md", "sha256", "-nodetach", "-binary", "-outform", "DER")


def cert_parts(cert):
    """issuer Name, serial INTEGER and subject Name of a DER certificate."""
    tbs = members(cert)[0]
    fields = members(tbs)
    if fields[0][0] == 0xA0:
        fields = fields[1:]
    return fields[2], fields[0], fields[4]


def raw_rs(signature):
    """A DER SM2 signature as 64 octets r || s."""
    r, s = members(signature)
    return b"".join(element_content(v)[-32:].rjust(32, b"\0") for v in (r, s))


# --- CMS -------------------------------------------------------------------

SIGNED_DATA = "1.2.840.113549.1.7.2"
DATA = "1.2.840.113549.1.7.1"
CONTENT_TYPE = "1.2.840.113549.1.9.3"
MESSAGE_DIGEST = "1.2.840.113549.1.9.4"
TIMESTAMP_TOKEN = "1.2.840.113549.1.9.16.2.14"
TST_INFO = "1.2.840.113549.1.9.16.1.4"


def sm2_signer_info(pki, key, cert, content, content_type=DATA, unsigned=b""):
    """A SignerInfo of SM3withSM2 with signed attributes over `content`."""
    issuer, serial, _ = cert_parts(cert)
    attrs = (seq(oid(CONTENT_TYPE), der_set(oid(content_type)))
             + seq(oid(MESSAGE_DIGEST), der_set(octets(sm3(content)))))
    signature = pki.sm2_sign(key, der(0x31, attrs))
    return seq(integer(1), seq(issuer, serial), algorithm(SM3), der(0xA0, attrs), algorithm(SM3_WITH_SM2),
               octets(signature), der(0xA1, unsigned) if unsigned else b"")


def signed_data(content, certificates, signer_infos, content_type=DATA):
    return seq(oid(SIGNED_DATA), explicit(0, seq(
        integer(1), der_set(algorithm(SM3)),
        seq(oid(content_type), explicit(0, octets(content))),
        der(0xA0, b"".join(certificates)),
        der_set(*signer_infos))))


def timestamp_token(pki, tsa_key, tsa_cert, chain, stamped):
    """A token over the SM3 digest of `stamped`, signed by the authority."""
    tst = seq(integer(1), oid("1.2.3.4"), seq(algorithm(SM3), octets(sm3(stamped))), integer(42),
              gtime(now_gtime()))
    info = sm2_signer_info(pki, tsa_key, tsa_cert, tst, TST_INFO)
    return signed_data(tst, [tsa_cert, *chain], [info], TST_INFO)


def with_unsigned_attribute(cms, attribute):
    """`cms` with `attribute` added to the unsigned attributes of its first
    SignerInfo (they are not signed, so the signature stays valid)."""
    oid_part, wrapped = members(cms)
    sd = members(wrapped)[0]
    fields = members(sd)
    infos = members(fields[-1])
    first = infos[0] + b""
    inner = members(first)
    if inner[-1][0] == 0xA1:
        inner[-1] = der(0xA1, element_content(inner[-1]) + attribute)
    else:
        inner.append(der(0xA1, attribute))
    infos[0] = seq(*inner)
    fields[-1] = der_set(*infos)
    return seq(oid_part, explicit(0, seq(*fields)))


# --- seals -------------------------------------------------------------------

def seal(pki, maker_key, maker_cert, picture=b"\x89PNG seal"):
    """An electronic seal (SESeal) made by `maker_key`, holding its picture."""
    header = seq(ia5("ES"), integer(4), ia5("Fuzz"))
    prop = seq(integer(1), utf8("模糊测试章"), integer(1), seq(octets(maker_cert)),
               gtime("20240101000000Z"), gtime("20240101000000Z"), gtime("20340101000000Z"))
    pic = seq(ia5("png"), octets(picture), integer(40), integer(40))
    info = seq(header, ia5("ESID-1"), prop, pic)
    signed = pki.sm2_sign(maker_key, info)
    return seq(info, octets(maker_cert), oid(SM3_WITH_SM2), bits(signed))


def ses_v4(pki, key, cert, the_seal, data_hash, sign_time):
    to_sign = seq(integer(4), the_seal, gtime(sign_time), bits(data_hash), ia5("/Doc_0/Signs/Signatures.xml"))
    return seq(to_sign, octets(cert), oid(SM3_WITH_SM2), bits(pki.sm2_sign(key, to_sign)))


def ses_v1(pki, key, cert, the_seal, data_hash, sign_time):
    digits = sign_time.rstrip("Z").encode()
    to_sign = seq(integer(1), the_seal, bits(digits), bits(data_hash), ia5("/Doc_0/Signs/Signatures.xml"),
                  octets(cert), oid(SM3_WITH_SM2))
    return seq(to_sign, bits(pki.sm2_sign(key, to_sign)))


def plain_value(pki, key, cert, data_hash, sign_time):
    tbs = seq(integer(1), oid(SM3_WITH_SM2), gtime(sign_time), octets(data_hash), octets(cert))
    return seq(tbs, bits(raw_rs(pki.sm2_sign(key, tbs))))


# --- CRLs --------------------------------------------------------------------

def crl(pki, issuer_key, issuer_cert, revoked_serials):
    _, _, issuer_name = cert_parts(issuer_cert)
    entries = b"".join(seq(integer(s), utctime("240101000000Z")) for s in revoked_serials)
    tbs = seq(integer(1), algorithm(SM3_WITH_SM2), issuer_name, utctime("240101000000Z"),
              gtime("20340101000000Z"), seq(entries) if entries else b"")
    return seq(tbs, algorithm(SM3_WITH_SM2), bits(pki.sm2_sign(issuer_key, tbs)))


# --- signed packages ---------------------------------------------------------

def package_digest(parts):
    """SM3 over the SM3 digests of every part outside a signature folder, in path order."""
    digests = b"".join(sm3(data) for path, data in sorted(parts.items())
                       if not (path.startswith("Doc_") and "/Signs/" in path))
    return sm3(digests)


def signature_xml(ns, parts, value_loc):
    refs = "".join(
        f'<ofd:Reference FileRef="/{path}"><ofd:CheckValue>{base64.b64encode(sm3(data)).decode()}'
        "</ofd:CheckValue></ofd:Reference>"
        for path, data in sorted(parts.items()) if "/Signs/" not in path)
    return (f'<?xml version="1.0" encoding="UTF-8"?><ofd:Signature {ns}><ofd:SignedInfo>'
            f'<ofd:Provider ProviderName="fuzz" Version="1.0"/><ofd:SignatureMethod>{SM3_WITH_SM2}'
            f'</ofd:SignatureMethod><ofd:SignatureDateTime>{now_gtime().rstrip("Z")}</ofd:SignatureDateTime>'
            f'<ofd:References CheckMethod="{SM3}">{refs}</ofd:References>'
            '<ofd:StampAnnot ID="1" PageRef="2" Boundary="10 10 40 40"/></ofd:SignedInfo>'
            f'<ofd:SignedValue>{value_loc}</ofd:SignedValue></ofd:Signature>').encode()


def sign_package(ns, parts, make_value):
    """`parts` with Doc_0 signed once: its signature list, Signature.xml and
    the value make_value(parts, signature_xml) returns."""
    parts = dict(parts)
    parts["OFD.xml"] = parts["OFD.xml"].replace(
        "</ofd:DocRoot>", "</ofd:DocRoot><ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>")
    parts["Doc_0/Signs/Signatures.xml"] = (
        f'<?xml version="1.0" encoding="UTF-8"?><ofd:Signatures {ns}><ofd:MaxSignId>1</ofd:MaxSignId>'
        '<ofd:Signature ID="1" BaseLoc="/Doc_0/Signs/Sign_0/Signature.xml"/></ofd:Signatures>')
    encoded = {k: v.encode() if isinstance(v, str) else v for k, v in parts.items()}
    xml = signature_xml(ns, encoded, "/Doc_0/Signs/Sign_0/SignedValue.dat")
    encoded["Doc_0/Signs/Sign_0/Signature.xml"] = xml
    encoded["Doc_0/Signs/Sign_0/SignedValue.dat"] = make_value(encoded, xml)
    return encoded
