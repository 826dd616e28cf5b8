<?php
// Front controller of the demo exam. nginx hands every address that is not a file to this script;
// the route is the path: /<controller>/<action>/<name>/<value>/...
//   /exam/index/height/700       start page (the program's start address); starts an attempt on
//                                fresh working files, with the previous attempt's candidate folder
//                                moved to the trash, when none is in progress
//   /exam/reset                  POST: a new attempt on fresh working files, then the start page
//   /exam/results                the stored scores
//   /exam/offline                shown when the online login cannot be reached
//   /task/<command>/type/<kind>  task descriptor "rid|file|question id" of one kind (plain text)
//   /submit                      POST of one score form (the program's interface_score); refused
//                                when sent from another site's page or out of 0..full mark
//   /check/<command>/...         the page the browser loads after the program has graded

$config = require __DIR__ . '/inc/config.php';
require __DIR__ . '/inc/store.php';
require __DIR__ . '/inc/pages.php';
require __DIR__ . '/inc/submit_checks.php';
require __DIR__ . '/inc/workspace.php';
require __DIR__ . '/inc/attempt.php';

function route_params(array $segments): array
{
    $params = [];
    for ($i = 0; $i + 1 < count($segments); $i += 2) {
        $params[$segments[$i]] = $segments[$i + 1];
    }
    return $params;
}

function not_found(): void
{
    http_response_code(404);
    header('Content-Type: text/plain; charset=GBK');
    echo "not found\n";
}

$path = $_SERVER['PATH_INFO'] ?? '';
$segments = array_values(array_filter(explode('/', $path), 'strlen'));
$controller = $segments[0] ?? '';
$action = $segments[1] ?? '';
$params = route_params(array_slice($segments, 2));

try {
    switch ($controller) {
        case '':
            header('Location: /' . $config['index_path'] . '/height/700', true, 302);
            break;
        case 'exam':
            if ($action === 'index') {
                $db = store_open($config);
                if (!attempt_in_progress($db)) {
                    attempt_start($config, $db);
                }
                $height = isset($params['height']) ? intval($params['height']) : 700;
                page_start($config, min(max($height, 300), 3000));
            } elseif ($action === 'reset') {
                if ($_SERVER['REQUEST_METHOD'] !== 'POST') {
                    http_response_code(405);
                    header('Allow: POST');
                } elseif (!from_local_server($_SERVER)) {
                    http_response_code(403);
                    header('Content-Type: text/plain; charset=GBK');
                    echo "refused: not from this server\n";
                } else {
                    attempt_start($config, store_open($config));
                    header('Location: /' . $config['index_path'] . '/height/700', true, 303);
                }
            } elseif ($action === 'results') {
                page_results($config, store_latest(store_open($config)));
            } elseif ($action === 'offline') {
                page_message($config, '提示', '无法连接在线登录服务，请检查网络后重试。');
            } else {
                not_found();
            }
            break;
        case 'task':
            $type = $params['type'] ?? '';
            if (!isset($config['questions'][$type])) {
                not_found();
                break;
            }
            $q = $config['questions'][$type];
            header('Content-Type: text/plain; charset=GBK');
            header('Cache-Control: no-store');
            echo $config['candidate']['rid'] . '|' . $q['file'] . '|' . $q['bid'];
            break;
        case 'submit':
            if ($_SERVER['REQUEST_METHOD'] !== 'POST') {
                http_response_code(405);
                header('Allow: POST');
                break;
            }
            header('Content-Type: text/plain; charset=GBK');
            if (!from_local_server($_SERVER)) {
                http_response_code(403);
                echo "refused: not from this server\n";
                break;
            }
            $body = file_get_contents('php://input');
            if (!score_in_range($config, parse_form($body))) {
                http_response_code(422);
                echo "refused: no score of a known question within 0..its full mark\n";
                break;
            }
            store_post(store_open($config), $body);
            echo 'ok';
            break;
        case $config['command_path']:
            page_results($config, store_latest(store_open($config)));
            break;
        default:
            not_found();
    }
} catch (Throwable $e) {
    error_log('exam: ' . $e->getMessage());
    http_response_code(500);
    header('Content-Type: text/plain; charset=GBK');
    echo "error\n";
}
