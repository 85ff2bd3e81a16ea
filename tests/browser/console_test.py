"""The browser console in headless Chromium against a captiond whose line is a captionsim on a
pseudo-terminal: sign-in, a scroll text to a group, the expected display, cancelling, the forms'
refusals, what an operator sees, and a screenshot of every view at 1280×800 and 390 px wide."""

import argparse
import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from harness import PATIENCE, Programs, browser, until, viewport, wait_for

ARGS = None
VIEWS = ['send', 'jobs', 'expected', 'monitor', 'book', 'groups', 'schedules']
GROUP = 'lobby'
GROUP_ADDRESSES = [1, 6]


def png(width, height):
    """A red picture of that size as PNG bytes."""
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    rows = b''.join(b'\x00' + b'\xff\x00\x00' * width for _ in range(height))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


class Console(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.programs = Programs(ARGS.captiond, ARGS.captionsim, ARGS.captionctl)
        cls.driver = None
        try:
            cls.programs.start()
            # The group is made through captionctl and the service, as a site would.
            made = subprocess.run([ARGS.captionctl, '--server', cls.programs.url, '--token',
                                   cls.programs.tokens['engineer'], 'group', 'add', GROUP] +
                                  [str(a) for a in GROUP_ADDRESSES],
                                  env=cls.programs.environment(), capture_output=True, text=True, timeout=PATIENCE)
            assert made.returncode == 0, made.stdout + made.stderr
            cls.driver = browser()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.driver:
            cls.driver.quit()
        cls.programs.stop()

    # ---- helpers ------------------------------------------------------------------------

    def by_id(self, name):
        return self.driver.find_element(By.ID, name)

    def sign_in(self, role):
        d = self.driver
        # The tab's stored token would sign in again on load, racing the form below.
        if d.current_url.startswith(self.programs.url):
            d.execute_script("sessionStorage.removeItem('captiondesk.token')")
        d.get(self.programs.url + '/')
        until(d, lambda d: d.find_element(By.ID, 'signin').is_displayed(), 'the sign-in form')
        token = self.by_id('token')
        token.clear()
        token.send_keys(self.programs.tokens[role])
        self.by_id('signin-button').click()
        until(d, lambda d: d.execute_script("return document.body.dataset.role") == role, 'the sign-in')
        until(d, lambda d: d.find_elements(By.CSS_SELECTOR, '#line option'), 'the lines')

    def view(self, name):
        self.driver.find_element(By.CSS_SELECTOR, '[data-view="%s"]' % name).click()
        until(self.driver, lambda d: d.find_element(By.ID, 'view-' + name).is_displayed(), 'the view ' + name)

    def command(self, name):
        tabs = self.driver.find_elements(By.CSS_SELECTOR, '#commands button[data-command="%s"]' % name)
        if tabs:
            tabs[0].click()
        else:
            Select(self.by_id('other-command')).select_by_value(name)
        until(self.driver, lambda d: d.find_element(By.ID, 'send-form').get_attribute('data-command') == name,
              'the form of ' + name)

    def fill(self, values):
        for name, value in values.items():
            field = self.by_id('f-' + name)
            if field.get_attribute('type') == 'checkbox':
                if field.is_selected() != bool(value):
                    field.click()
            else:
                field.clear()
                field.send_keys(str(value))

    def target(self, mode, value=None):
        self.driver.find_element(By.CSS_SELECTOR, 'input[name="to"][value="%s"]' % mode).click()
        if mode == 'group':
            until(self.driver, lambda d: d.find_elements(By.CSS_SELECTOR, '#to-group option'), 'the groups')
            Select(self.by_id('to-group')).select_by_value(value)
        elif mode == 'address':
            self.by_id('to-address').clear()
            self.by_id('to-address').send_keys(str(value))

    def send(self):
        before = self.by_id('send-result').get_attribute('data-job')
        self.by_id('send').click()
        return int(until(self.driver, lambda d: d.find_element(By.ID, 'send-result').get_attribute('data-job')
                         not in (None, before) and d.find_element(By.ID, 'send-result').get_attribute('data-job'),
                         'the job of the send'))

    def job_row(self, table, job, state):
        selector = '#%s tr[data-id="%d"][data-state="%s"]' % (table, job, state)
        return until(self.driver, lambda d: d.find_elements(By.CSS_SELECTOR, selector), selector)[0]

    def picture_hash(self):
        # The page's policy lets no script fetch the blob; a canvas reads the pixels shown.
        picture = self.by_id('expected-picture')
        until(self.driver, lambda d: d.execute_script('return arguments[0].complete && arguments[0].naturalWidth > 0',
                                                      picture), 'the picture to be drawn')
        data = self.driver.execute_script(
            "const img = arguments[0], canvas = document.createElement('canvas');"
            "canvas.width = img.naturalWidth; canvas.height = img.naturalHeight;"
            "canvas.getContext('2d').drawImage(img, 0, 0); return canvas.toDataURL('image/png');", picture)
        return hashlib.sha1(data.encode()).hexdigest()

    # ---- the tests, in order --------------------------------------------------------------

    def test_1_sign_in_keeps_the_token_in_the_tab_only(self):
        d = self.driver
        d.get(self.programs.url + '/')
        self.assertTrue(self.by_id('signin').is_displayed())
        self.by_id('token').send_keys('cdt_not-a-token')
        self.by_id('signin-button').click()
        until(d, lambda d: d.find_element(By.ID, 'signin-error').text == '令牌无效', 'the refusal')
        self.assertFalse(self.by_id('top').is_displayed())

        self.sign_in('engineer')
        self.assertEqual(self.by_id('who').text, 'eng（engineer）')
        token = self.programs.tokens['engineer']
        self.assertEqual(d.execute_script("return sessionStorage.getItem('captiondesk.token')"), token)
        self.assertEqual(d.execute_script('return document.cookie'), '')
        self.assertNotIn(token, d.current_url)
        # A reload of the tab keeps the sign-in; a new tab's storage would not have it.
        d.refresh()
        until(d, lambda d: d.execute_script("return document.body.dataset.role") == 'engineer', 'the sign-in again')

    def test_1b_the_newest_of_two_sign_ins_holds(self):
        # The engineer's sign-in starts first but its answers come late (held back in the page);
        # the operator's, started next, must be what the page shows and offers.
        d = self.driver
        self.sign_in('viewer')
        d.execute_script(
            "const slow = 'Bearer ' + arguments[0], real = window.fetch;"
            "window.slowCalls = 0;"
            "window.fetch = (url, init) => {"
            "  if (init.headers.Authorization !== slow) return real(url, init);"
            "  ++window.slowCalls;"
            "  return new Promise((done) => setTimeout(done, 300)).then(() => real(url, init)).then((r) => {"
            "    r.clone().text().then(() => setTimeout(() => { window.slowSettled = true; }, 50));"
            "    return r;"
            "  });"
            "};"
            "signIn(arguments[0]); signIn(arguments[1]);",
            self.programs.tokens['engineer'], self.programs.tokens['operator'])
        until(d, lambda d: d.execute_script('return window.slowSettled === true'), 'the late answer')
        self.assertEqual(d.execute_script('return document.body.dataset.role'), 'operator')
        self.assertEqual(self.by_id('who').text, 'op（operator）')
        options = d.execute_script("return [...document.querySelectorAll('#other-command option')].map(o => o.value)")
        self.assertIn('status', options)
        self.assertNotIn('factory-reset', options)
        # The late sign-in asked for nothing after its first answer.
        self.assertEqual(d.execute_script('return window.slowCalls'), 1)

    def test_2_a_scroll_text_to_a_group_reaches_exactly_its_addresses(self):
        self.sign_in('engineer')
        self.view('send')
        self.target('group', GROUP)
        self.command('scroll')
        text = '大堂欢迎您'
        self.fill({'text': text})
        job = self.send()
        self.view('jobs')
        self.job_row('history', job, 'done')
        self.assertEqual(self.programs.api('GET', '/api/v1/jobs/%d' % job)[1]['request']['to'], 'group:' + GROUP)

        def holding():
            return sorted(c['address'] for c in self.programs.channels() if c['scroll']['text'] == text)
        wait_for(lambda: holding() == GROUP_ADDRESSES, 'the text at the group only: %s' % holding())
        self.assertGreater(len(self.programs.channels()), len(GROUP_ADDRESSES))

    def test_2b_a_picture_is_uploaded_to_one_address(self):
        self.sign_in('operator')
        self.view('send')
        self.target('address', 2)
        self.command('picture')
        with tempfile.NamedTemporaryFile(suffix='.png') as picture:
            picture.write(png(24, 16))
            picture.flush()
            self.by_id('f-file').send_keys(picture.name)
            job = self.send()
        self.assertEqual(self.programs.final(job)['state'], 'done')
        request = self.programs.api('GET', '/api/v1/jobs/%d' % job)[1]['request']
        self.assertEqual((request['command'], request['to'], request['file']), ('picture', '2', True))

        def showing():
            return [c['address'] for c in self.programs.channels() if (c.get('static') or {}).get('picture')]
        wait_for(lambda: showing() == [2], 'the picture at address 2 alone: %s' % showing())

    def test_3_the_expected_display_follows_a_send_that_reaches_it(self):
        self.sign_in('engineer')
        self.view('expected')
        field = self.by_id('expected-address')
        field.clear()
        field.send_keys('1')
        self.by_id('expected-form').find_element(By.CSS_SELECTOR, 'button[type="submit"]').click()
        picture = self.by_id('expected-picture')
        until(self.driver, lambda d: picture.get_attribute('data-address') == '1', 'the picture of address 1')
        loads = int(picture.get_attribute('data-loads'))
        before = self.picture_hash()
        self.assertTrue(self.by_id('expected-check').is_displayed())
        self.assertEqual(self.by_id('expected-check').text, '设备状态')

        # A send elsewhere leaves it; a send to it changes it without a click.
        self.programs.final(self.programs.submit({'command': 'scroll', 'to': '6', 'text': '别处'}))
        job = self.programs.submit({'command': 'scroll', 'to': '1', 'text': '预计显示会变'})
        self.programs.final(job)
        until(self.driver, lambda d: int(picture.get_attribute('data-loads')) > loads, 'the picture to be read again')
        self.assertNotEqual(self.picture_hash(), before)

    def test_4_a_queued_job_is_cancelled_while_the_line_is_busy(self):
        p = self.programs
        # A scan of silent addresses keeps the line busy.
        for address in range(100, 130):
            p.final(p.submit({'command': 'book', 'options': {'action': 'add', 'args': [str(address)]}}))
        p.final(p.submit({'command': 'book', 'options': {'action': 'check',
                                                         'args': [str(r) for r in range(1, 31)]}}))
        scan = p.submit({'command': 'scan'})
        wait_for(lambda: p.api('GET', '/api/v1/jobs/%d' % scan)[1]['state'] == 'running', 'the scan to run')
        self.sign_in('operator')
        self.view('send')
        self.target('address', 1)
        self.command('scroll')
        self.fill({'text': '这条会被取消'})
        job = self.send()
        self.view('jobs')
        row = self.job_row('queue', job, 'queued')
        row.find_element(By.CSS_SELECTOR, 'button.cancel').click()
        self.job_row('history', job, 'cancelled')
        self.assertEqual(p.api('GET', '/api/v1/jobs/%d' % job)[1]['state'], 'cancelled')
        # The running scan has no cancel button for an operator.
        self.assertFalse(self.driver.find_elements(By.CSS_SELECTOR, '#queue tr[data-id="%d"] button' % scan))
        p.api('DELETE', '/api/v1/jobs/%d' % scan)
        self.assertEqual(p.final(scan)['state'], 'cancelled')
        self.assertNotIn('这条会被取消', [c['scroll']['text'] for c in p.channels()])

    def test_5_a_value_out_of_range_is_refused_in_the_form(self):
        self.sign_in('engineer')
        self.view('send')
        self.target('all')
        jobs_before = len(self.programs.api('GET', '/api/v1/lines/default/jobs?limit=1000')[1])
        cases = [
            # command, fields, the refusal
            ('scroll', {'text': '超时', 'auto-close': 60001}, '定时时间不能大于60000秒(16.6小时)'),
            ('scroll', {'text': '超时', 'auto-close': 'abc'}, '定时时间必须为十进制数'),
            ('scroll', {'text': ''}, '输入信息不能为空'),
            ('static-text', {'text': '静止', 'spacing': 17}, '--spacing 应为 0..16 的整数：17'),
        ]
        for command, fields, message in cases:
            with self.subTest(command=command, fields=fields):
                self.command(command)
                self.fill(fields)
                self.by_id('send').click()
                until(self.driver, lambda d: d.find_element(By.ID, 'send-error').text == message,
                      'the refusal %s, not %r' % (message, self.by_id('send-error').text))
        self.assertEqual(len(self.programs.api('GET', '/api/v1/lines/default/jobs?limit=1000')[1]), jobs_before)
        # The highest value passes.
        self.command('scroll')
        self.fill({'text': '刚好', 'auto-close': 60000})
        self.programs.final(self.send())
        self.assertEqual(self.by_id('send-error').text, '')

    def test_6_an_operator_sees_no_factory_reset_and_no_book_edits(self):
        def offered():
            # Read in one script, once the page has filled the list for the role: the list is
            # built after sign-in, and elements looked up one by one may be replaced meanwhile.
            values = until(self.driver, lambda d: d.execute_script(
                "const v = [...document.querySelectorAll('#other-command option')].map(o => o.value);"
                "return v.includes('status') ? v : null;"), 'the commands offered')
            return set(values)
        self.sign_in('engineer')
        self.assertIn('factory-reset', offered())
        self.view('book')
        self.assertTrue(self.by_id('book-add').is_displayed())

        self.sign_in('operator')
        self.assertNotIn('factory-reset', offered())
        self.assertNotIn('params', offered())
        self.assertIn('status', offered())
        self.view('book')
        until(self.driver, lambda d: d.find_elements(By.CSS_SELECTOR, '#book tbody tr'), 'the book')
        self.assertFalse(self.by_id('book-add').is_displayed())
        self.assertFalse(any(box.is_enabled() for box in
                             self.driver.find_elements(By.CSS_SELECTOR, '#book input[type="checkbox"]')))

        self.sign_in('viewer')
        self.assertFalse(self.driver.find_element(By.CSS_SELECTOR, '[data-view="send"]').is_displayed())
        self.assertFalse(self.driver.find_elements(By.CSS_SELECTOR, '#queue button.cancel'))

    def test_6b_a_schedule_is_made_from_the_send_form_and_deleted(self):
        self.sign_in('engineer')
        self.view('send')
        self.target('group', GROUP)
        self.command('scroll')
        self.fill({'text': '早间通知', 'auto-close': 30})
        self.view('schedules')
        self.by_id('schedule-name').send_keys('早间')
        self.by_id('schedule-when').send_keys('weekdays 08:00')
        self.by_id('schedule-form').find_element(By.CSS_SELECTOR, 'button[type="submit"]').click()
        row = until(self.driver, lambda d: d.find_elements(By.CSS_SELECTOR, '#schedules tbody tr'), 'the schedule')[0]
        cells = [cell.text for cell in row.find_elements(By.TAG_NAME, 'td')]
        self.assertEqual(cells[:3], ['早间', 'default', 'weekdays 08:00'])
        self.assertRegex(cells[4], r'^\d\d-\d\d 08:00:00$')  # the next run
        status, listed = self.programs.api('GET', '/api/v1/schedules')
        self.assertEqual(status, 200)
        self.assertEqual([(s['name'], s['job']) for s in listed],
                         [('早间', {'command': 'scroll', 'to': 'group:' + GROUP, 'text': '早间通知',
                                    'options': {'auto-close': 30}})])
        # A bad time is the service's refusal, shown beside the form.
        self.by_id('schedule-name').send_keys('坏的')
        self.by_id('schedule-when').clear()
        self.by_id('schedule-when').send_keys('daily 25:00')
        self.by_id('schedule-form').find_element(By.CSS_SELECTOR, 'button[type="submit"]').click()
        until(self.driver, lambda d: d.find_element(By.ID, 'schedules-error').text, 'the refusal')
        self.assertEqual(len(self.programs.api('GET', '/api/v1/schedules')[1]), 1)

        self.driver.find_element(By.CSS_SELECTOR, '#schedules tbody tr button').click()
        self.driver.switch_to.alert.accept()
        until(self.driver, lambda d: not d.find_elements(By.CSS_SELECTOR, '#schedules tbody tr'), 'the deletion')
        self.assertEqual(self.programs.api('GET', '/api/v1/schedules')[1], [])

    def test_7_a_screenshot_of_each_view(self):
        os.makedirs(ARGS.screenshots, exist_ok=True)
        self.sign_in('engineer')
        try:
            for width, height, mobile in ((1280, 800, False), (390, 844, True)):
                viewport(self.driver, width, height, mobile)
                for name in VIEWS:
                    self.view(name)
                    path = os.path.join(ARGS.screenshots, 'console-%s-%d.png' % (name, width))
                    self.assertTrue(self.driver.save_screenshot(path), path)
                    # Nothing is wider than the screen; wide tables scroll inside their box.
                    overflow = self.driver.execute_script('return document.documentElement.scrollWidth')
                    self.assertLessEqual(overflow, width, '%s at %d px' % (name, width))
        finally:
            self.driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})

    def test_8_a_refused_token_returns_to_the_sign_in(self):
        self.sign_in('operator')
        removed = subprocess.run([ARGS.captiond, 'token', 'remove', 'op'], env=self.programs.environment(),
                                 capture_output=True, text=True, timeout=PATIENCE)
        self.assertEqual(removed.returncode, 0, removed.stderr)
        self.driver.find_element(By.CSS_SELECTOR, '[data-view="schedules"]').click()
        until(self.driver, lambda d: d.find_element(By.ID, 'signin').is_displayed(), 'the sign-in')
        self.assertIsNone(self.driver.execute_script("return sessionStorage.getItem('captiondesk.token')"))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--captiond', required=True)
    parser.add_argument('--captionsim', required=True)
    parser.add_argument('--captionctl', required=True)
    parser.add_argument('--screenshots', required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
