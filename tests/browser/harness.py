"""A captionsim on a pseudo-terminal, a captiond whose line is that terminal, tokens for it and a
headless Chromium, all on 127.0.0.1; everything started here is stopped again, also on failure.
Shared by the browser tests and the console's measurements."""

import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'
# A bound for something that never happens, not a pause anything counts on (s).
PATIENCE = 60


def wait_for(condition, what, timeout=PATIENCE):
    """Polls until condition() is truthy and returns its value; fails naming what it waited for."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError('gave up waiting for ' + what)
        time.sleep(0.05)


class Programs:
    """captionsim --pty and captiond on its terminal, with an engineer and an operator token."""

    def __init__(self, captiond, captionsim, captionctl, devices='0,1'):
        self.captiond = captiond
        self.captionsim = captionsim
        self.captionctl = captionctl
        self.folder = tempfile.mkdtemp(prefix='captiondesk-browser-')
        self.home = os.path.join(self.folder, 'home')
        os.mkdir(self.home)
        self.state_file = os.path.join(self.folder, 'state.json')
        self.log_file = os.path.join(self.folder, 'captiond.log')
        self.devices = devices
        self.processes = []
        self.pty = None
        self.url = None
        self.tokens = {}

    def environment(self, **extra):
        env = {k: v for k, v in os.environ.items() if not k.startswith('CAPTIONDESK_')}
        env['CAPTIONDESK_HOME'] = self.home
        env['QT_QPA_PLATFORM'] = 'offscreen'
        # No port of these programs may lead to a real serial device.
        for n in range(1, 17):
            env['CAPTIONDESK_COM%d' % n] = 'sim:'
        if self.pty:
            env['CAPTIONDESK_COM1'] = self.pty
        env.update(extra)
        return env

    def start(self):
        sim = subprocess.Popen([self.captionsim, '--pty', '--devices', self.devices, '--state', self.state_file],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               env=self.environment(), text=True)
        self.processes.append(sim)
        self.pty = sim.stdout.readline().strip()
        if not self.pty.startswith('/dev/pts/'):
            raise AssertionError('captionsim gave no terminal: %r' % self.pty)
        for name, role in (('eng', 'engineer'), ('op', 'operator'), ('wall', 'viewer')):
            made = subprocess.run([self.captiond, 'token', 'add', name, role], env=self.environment(),
                                  capture_output=True, text=True, check=True, timeout=PATIENCE)
            self.tokens[role] = made.stdout.strip().splitlines()[-1]
        log = open(self.log_file, 'w')
        daemon = subprocess.Popen([self.captiond, '--listen', '127.0.0.1:0'], stdout=log, stderr=log,
                                  env=self.environment())
        log.close()
        self.processes.append(daemon)

        def listening():
            if daemon.poll() is not None:
                raise AssertionError('captiond stopped: ' + self.log())
            match = re.search(r'listening on (http://127\.0\.0\.1:\d+)', self.log())
            return match and match.group(1)

        self.url = wait_for(listening, 'captiond to listen')
        return self

    def log(self):
        with open(self.log_file, encoding='utf-8', errors='replace') as f:
            return f.read()

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            for stream in (process.stdin, process.stdout):
                if stream:
                    stream.close()
        self.processes = []
        shutil.rmtree(self.folder, ignore_errors=True)

    def api(self, method, path, body=None, role='engineer'):
        """A request to the API with a role's token: (status, decoded JSON or bytes)."""
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.url + path, data=data, method=method)
        request.add_header('Authorization', 'Bearer ' + self.tokens[role])
        if data is not None:
            request.add_header('Content-Type', 'application/json')
        try:
            with urllib.request.urlopen(request, timeout=PATIENCE) as reply:
                status, raw, kind = reply.status, reply.read(), reply.headers.get('Content-Type', '')
        except urllib.error.HTTPError as error:
            status, raw, kind = error.code, error.read(), error.headers.get('Content-Type', '')
        return status, json.loads(raw) if kind.startswith('application/json') else raw

    def submit(self, body, role='engineer'):
        status, answer = self.api('POST', '/api/v1/lines/default/jobs', body, role)
        if status != 202:
            raise AssertionError('job refused: %s %s' % (status, answer))
        return answer['id']

    def final(self, job):
        def finished():
            state = self.api('GET', '/api/v1/jobs/%d' % job)[1]
            return state if state['state'] not in ('queued', 'running') else None
        return wait_for(finished, 'job %d to finish' % job)

    def state(self):
        """The virtual line's state as captionsim last wrote it."""
        try:
            with open(self.state_file, encoding='utf-8') as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def channels(self):
        state = self.state() or {'boxes': []}
        return [channel for box in state['boxes'] for channel in box['channels']]


def browser(width=1280, height=800):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage',
                     '--window-size=%d,%d' % (width, height), '--lang=zh-CN',
                     '--no-first-run', '--disable-extensions', '--disable-background-networking',
                     '--disable-component-update', '--disable-sync', '--metrics-recording-only',
                     '--disable-default-apps', '--no-proxy-server'):
        options.add_argument(argument)
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.set_page_load_timeout(PATIENCE)
    return driver


def viewport(driver, width, height, mobile=False):
    driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                           {'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': mobile})


def until(driver, condition, what):
    return WebDriverWait(driver, PATIENCE, poll_frequency=0.05).until(lambda d: condition(d), message=what)
