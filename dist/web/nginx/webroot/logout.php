<?php
// The program requests this page when the candidate closes its window.
$config = require __DIR__ . '/inc/config.php';
require __DIR__ . '/inc/store.php';
require __DIR__ . '/inc/pages.php';

try {
    store_event(store_open($config), 'logout');
} catch (Throwable $e) {
    error_log('exam: ' . $e->getMessage());
}
page_message($config, '退出', '您已退出模拟考试。');
