#!/usr/bin/python3
"""Reads one mail as a mail program would and prints what it shows, as JSON: the header
lines (names and unfolded raw values, in order), the decoded subject, the decoded display
names and addresses of From and To, and every leaf part (type, disposition, decoded file
name, body in Base64)."""
import base64
import email
import email.header
import email.utils
import json
import sys
from email import policy


def decoded(value):
    if value is None:
        return None
    return str(email.header.make_header(email.header.decode_header(value)))


def mailboxes(value):
    return [[decoded(name), address] for name, address in email.utils.getaddresses([value or ""])]


def main():
    with open(sys.argv[1], "rb") as f:
        message = email.message_from_binary_file(f, policy=policy.compat32)
    parts = []
    for part in message.walk():
        if part.is_multipart():
            continue
        parts.append({
            "type": part.get_content_type(),
            "disposition": part.get_content_disposition(),
            "filename": decoded(part.get_param("name")),
            "body": base64.b64encode(part.get_payload(decode=True) or b"").decode(),
        })
    print(json.dumps({
        "headers": [[name, value.replace("\r\n", "").replace("\n", "")] for name, value in message.items()],
        "subject": decoded(message["Subject"]),
        "from": mailboxes(message["From"]),
        "to": mailboxes(message["To"]),
        "parts": parts,
        "defects": [type(d).__name__ for d in message.defects],
    }))


if __name__ == "__main__":
    sys.exit(main())
