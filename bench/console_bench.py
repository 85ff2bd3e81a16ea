#!/usr/bin/python3
"""Measures the browser console in headless Chromium against captiond on a captionsim terminal:

1. the first load: bytes transferred and the time until the page can be used, from the
   Performance API (a fresh browser profile, so nothing is cached), signed out and signed in,
   and a reload that revalidates;
2. the page's main-thread work while 100 records a second arrive on the events stream for 10 s.

The line itself gives about 25-30 records a second at most (status --all over the ticked devices:
each read-back is a port opening, a send and a two-part answer). To reach 100 a second, a relay on
127.0.0.1 in front of captiond passes everything through and adds copies of the line's own
records to the events stream, so the page sees the real stream's format and its real records.

    /usr/bin/python3 bench/console_bench.py --captiond build/bin/captiond \\
        --captionsim build/bin/captionsim --captionctl build/bin/captionctl
"""

import argparse
import http.client
import http.server
import json
import os
import socketserver
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'browser'))
from harness import Programs, browser, until, wait_for  # noqa: E402

RATE = 100    # records a second on the stream
SECONDS = 10  # how long they come


class Relay(socketserver.ThreadingMixIn, http.server.HTTPServer):
    """Passes requests to captiond; an events stream also gets RATE records a second while pumping."""
    daemon_threads = True

    def __init__(self, upstream, records):
        super().__init__(('127.0.0.1', 0), RelayHandler)
        self.upstream = urllib.parse.urlsplit(upstream)
        self.records = records
        self.pumping = threading.Event()
        self.injected = 0
        self.seq = 10 ** 9

    @property
    def url(self):
        return 'http://127.0.0.1:%d' % self.server_address[1]


class RelayHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def relay(self):
        relay = self.server
        length = int(self.headers.get('Content-Length') or 0)
        body = self.rfile.read(length) if length else None
        connection = http.client.HTTPConnection(relay.upstream.hostname, relay.upstream.port, timeout=600)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ('host', 'connection')}
        connection.request(self.command, self.path, body=body, headers=headers)
        reply = connection.getresponse()
        events = reply.getheader('Content-Type', '').startswith('text/event-stream')
        self.send_response_only(reply.status, reply.reason)
        for name, value in reply.getheaders():
            if name.lower() not in ('connection', 'content-length', 'transfer-encoding'):
                self.send_header(name, value)
        if not events:
            data = reply.read()
            self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            connection.close()
            return
        self.send_header('Connection', 'close')
        self.end_headers()
        self.close_connection = True
        lock = threading.Lock()
        alive = threading.Event()
        alive.set()

        def pump():
            period = 1.0 / RATE
            next_at = time.monotonic()
            index = 0
            while alive.is_set():
                if not relay.pumping.is_set():
                    relay.pumping.wait(0.1)
                    next_at = time.monotonic()
                    continue
                record = dict(relay.records[index % len(relay.records)])
                index += 1
                relay.seq += 1
                record['seq'] = relay.seq
                data = b'event: record\ndata: ' + json.dumps(record, ensure_ascii=False).encode() + b'\n\n'
                try:
                    with lock:
                        self.wfile.write(data)
                        self.wfile.flush()
                    relay.injected += 1
                except OSError:
                    return
                next_at += period
                time.sleep(max(0.0, next_at - time.monotonic()))

        threading.Thread(target=pump, daemon=True).start()
        try:
            while True:
                chunk = reply.read1(65536)
                if not chunk:
                    break
                with lock:
                    self.wfile.write(chunk)
                    self.wfile.flush()
        except OSError:
            pass
        finally:
            alive.clear()
            connection.close()

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = relay


def performance(driver):
    return driver.execute_script("""
        const nav = performance.getEntriesByType('navigation')[0];
        const resources = performance.getEntriesByType('resource');
        const mark = (name) => { const m = performance.getEntriesByName(name)[0]; return m ? m.startTime : null; };
        const files = resources.filter(r => !r.name.includes('/api/'));
        const api = resources.filter(r => r.name.includes('/api/'));
        const sum = (list, key) => list.reduce((n, r) => n + (r[key] || 0), 0);
        return {
          page_bytes: nav.transferSize + sum(files, 'transferSize'),
          page_body_bytes: nav.encodedBodySize + sum(files, 'encodedBodySize'),
          api_bytes: sum(api, 'transferSize'),
          requests: 1 + resources.length,
          dom_content_loaded_ms: nav.domContentLoadedEventEnd,
          load_ms: nav.loadEventEnd,
          signin_ms: mark('console-signin'),
          usable_ms: mark('console-usable'),
          files: files.map(r => [r.name.replace(location.origin, ''), r.transferSize]).concat(
            [[location.pathname, nav.transferSize]])
        };""")


def first_load(programs):
    results = {}
    driver = browser()
    try:
        driver.get(programs.url + '/')
        until(driver, lambda d: d.execute_script("return performance.getEntriesByName('console-signin').length"),
              'the sign-in form')
        results['signed out, empty cache'] = performance(driver)
        # Signed in: the token in the tab, the page loaded again with nothing cached.
        driver.execute_cdp_cmd('Network.enable', {})
        driver.execute_cdp_cmd('Network.setCacheDisabled', {'cacheDisabled': True})
        driver.execute_script("sessionStorage.setItem('captiondesk.token', arguments[0])", programs.tokens['engineer'])
        driver.refresh()
        until(driver, lambda d: d.execute_script("return performance.getEntriesByName('console-usable').length"),
              'the console')
        results['signed in, empty cache'] = performance(driver)
        driver.execute_cdp_cmd('Network.setCacheDisabled', {'cacheDisabled': False})
        driver.refresh()
        until(driver, lambda d: d.execute_script("return performance.getEntriesByName('console-usable').length"),
              'the console')
        results['signed in, reload (revalidated)'] = performance(driver)
    finally:
        driver.quit()
    return results


def line_records(programs):
    """Makes the line busy with read-backs; its own records, for the relay to repeat."""
    for address in range(16):
        programs.submit({'command': 'book', 'options': {'action': 'add', 'args': [str(address)]}})
    programs.final(programs.submit({'command': 'book', 'options': {
        'action': 'check', 'args': [str(row) for row in range(1, 17)]}}))
    programs.final(programs.submit({'command': 'status', 'options': {'all': True}}))
    records = programs.api('GET', '/api/v1/lines/default/records')[1]
    return [r for r in records if r['direction'] in ('sent', 'received')]


def metrics(driver):
    values = driver.execute_cdp_cmd('Performance.getMetrics', {})['metrics']
    return {m['name']: m['value'] for m in values}


def under_load(programs, view):
    records = line_records(programs)
    relay = Relay(programs.url, records)
    threading.Thread(target=relay.serve_forever, daemon=True).start()
    driver = browser()
    try:
        driver.get(relay.url + '/')
        driver.execute_script("sessionStorage.setItem('captiondesk.token', arguments[0])", programs.tokens['engineer'])
        driver.refresh()
        until(driver, lambda d: d.execute_script("return performance.getEntriesByName('console-usable').length"),
              'the console')
        driver.find_element('css selector', '[data-view="%s"]' % view).click()
        until(driver, lambda d: d.execute_script("return document.body.dataset.stream") == 'open', 'the stream')
        driver.execute_script("""
            window.longTasks = [];
            new PerformanceObserver((list) => { for (const e of list.getEntries()) window.longTasks.push(e.duration); })
              .observe({type: 'longtask', buffered: false});""")
        driver.execute_cdp_cmd('Performance.enable', {'timeDomain': 'threadTicks'})
        # The line keeps working meanwhile: read-backs one after the other.
        jobs = [programs.submit({'command': 'status', 'options': {'all': True}}) for _ in range(6)]
        heard = driver.execute_script('return S.recordsHeard')
        before = metrics(driver)
        started = time.monotonic()
        relay.pumping.set()
        time.sleep(SECONDS)  # the measured span itself, not a wait for a condition
        relay.pumping.clear()
        elapsed = time.monotonic() - started
        after = metrics(driver)
        heard = driver.execute_script('return S.recordsHeard') - heard
        long_tasks = driver.execute_script('return window.longTasks')
        rows = driver.execute_script("return document.querySelectorAll('#monitor tbody tr').length")
        for job in jobs:
            programs.api('DELETE', '/api/v1/jobs/%d' % job)
        wait_for(lambda: all(programs.api('GET', '/api/v1/jobs/%d' % j)[1]['state'] not in ('queued', 'running')
                             for j in jobs), 'the read-backs to end')

        def spent(name):
            return round((after.get(name, 0) - before.get(name, 0)) * 1000, 1)
        return {
            'view': view,
            'seconds': round(elapsed, 2),
            'records_heard': heard,
            'records_per_second': round(heard / elapsed, 1),
            'of_which_from_the_line': heard - relay.injected,
            'main_thread_busy_ms': spent('TaskDuration'),
            'busy_percent': round(spent('TaskDuration') / (elapsed * 10), 1),
            'script_ms': spent('ScriptDuration'),
            'layout_ms': spent('LayoutDuration'),
            'style_ms': spent('RecalcStyleDuration'),
            'long_tasks_over_50ms': len(long_tasks),
            'longest_task_ms': round(max(long_tasks), 1) if long_tasks else 0,
            'monitor_rows_kept': rows,
            'js_heap_mb': round(after.get('JSHeapUsedSize', 0) / 1e6, 1),
            'dom_nodes': int(after.get('Nodes', 0)),
        }
    finally:
        driver.quit()
        relay.shutdown()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--captiond', required=True)
    parser.add_argument('--captionsim', required=True)
    parser.add_argument('--captionctl', required=True)
    args = parser.parse_args()
    programs = Programs(args.captiond, args.captionsim, args.captionctl, devices='0,1,2,3').start()
    try:
        print('# first load')
        for name, result in first_load(programs).items():
            files = result.pop('files')
            print(name, json.dumps(result, ensure_ascii=False))
            print('  files', json.dumps(files, ensure_ascii=False))
        print('# %d records a second for %d s' % (RATE, SECONDS))
        for view in ('monitor', 'jobs'):
            print(json.dumps(under_load(programs, view), ensure_ascii=False))
    finally:
        programs.stop()


if __name__ == '__main__':
    main()
