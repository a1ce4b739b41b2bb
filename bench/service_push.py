#!/usr/bin/env python3
"""Times one /sync/push of 55,000 rows (11,000 sales with four items each) against kasro-service.

    bench/service_push.py PATH/TO/kasro-service [ROWS]

Starts the service in a temporary folder on a free port, signs a shop up, pushes once and prints the
body size and the time of the push; the first line of output is the figure.
"""
import json, os, re, subprocess, sys, tempfile, time, urllib.request

def call(base, path, body, token=None):
    req = urllib.request.Request(base + path, data=json.dumps(body).encode(), method="POST",
                                 headers={"Content-Type": "application/json"})
    if token:
        req.add_header("Authorization", "Bearer " + token)
    with urllib.request.urlopen(req, timeout=600) as r:
        return json.loads(r.read())

def main():
    exe = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 55000
    with tempfile.TemporaryDirectory() as data:
        p = subprocess.Popen([exe, "--data", data, "--port", "0", "--no-email-verify"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
        try:
            port = int(re.search(r"listening on port (\d+)", p.stdout.readline()).group(1))
            base = "http://127.0.0.1:%d/api" % port
            token = call(base, "/auth/signup", {"shop_name": "Bench Shop", "owner_name": "Bench Owner",
                                                "email": "bench@shop.pk", "password": "bench-pass"})["token"]
            now = int(time.time() * 1000)
            sales, items = [], []
            for i in range(rows // 5):
                uid = "s%015x" % i
                sales.append({"uid": uid, "updated_at": now - 100000 + i, "customer_uid": None,
                              "customer_name": "Walk-in", "customer_phone": "", "date": "2026-01-01 10:00:00",
                              "subtotal": 400.0, "discount": 0.0, "tax": 0.0, "total": 400.0, "paid": 400.0,
                              "note": "", "created_at": "2026-01-01 10:00:00", "room_name": "", "table_name": "",
                              "extras_json": "", "deleted": 0})
                for k in range(4):
                    items.append({"uid": "i%013x%02d" % (i, k), "updated_at": now - 100000 + i, "sale_uid": uid,
                                  "medicine_uid": "m%015x" % k, "batch_uid": None, "qty": 1.0, "price": 100.0,
                                  "cost": 60.0, "amount": 100.0, "pack_size": 1, "deleted": 0})
            body = {"client_now": now, "changes": {"sales": sales, "sale_items": items}}
            size = len(json.dumps(body))
            t0 = time.time()
            answer = call(base, "/sync/push", body, token)
            took = time.time() - t0
            assert answer.get("ok") is True, answer
            print("push of %d rows (%.1f MB): %.2f s" % (len(sales) + len(items), size / 1e6, took))
        finally:
            p.terminate()
            p.wait()

if __name__ == "__main__":
    main()
