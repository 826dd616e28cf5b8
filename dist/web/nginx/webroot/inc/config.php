<?php
// The demo exam: one candidate and three operation questions. The routes must agree with the
// program's conf/global.ini: [server] index = exam/index, check_url = check,
// interface_type = task/, interface_score = /submit.
return [
    'title' => 'Tessora 模拟考试（演示）',
    'candidate' => ['rid' => '1001', 'name' => '演示考生'],
    // Question kinds in the order the program grades them.
    'questions' => [
        'word' => [
            'bid' => '101',
            'file' => '1.docx',
            'title' => '文字处理（Word）',
            'text' => '打开文件后：把标题“春天来了”设为居中、加粗、16 磅；把正文第1段（以“春天是”开头）设为倾斜并加单下划线。完成后保存文件。',
        ],
        'excel' => [
            'bid' => '102',
            'file' => '2.xlsx',
            'title' => '电子表格（Excel）',
            'text' => '打开文件后：把标题“销售统计表”在 A1:D1 合并后居中，设为加粗、16 磅。完成后保存文件。',
        ],
        'windows' => [
            'bid' => '103',
            'file' => '3.txt',
            'title' => '文件操作（Windows）',
            'text' => '在考生文件夹（C:\\考生文件夹，在本机是主目录下的“C盘/考生文件夹”，文件管理器和打开、保存对话框的侧栏中点“C:”即可找到）下新建文件夹“练习”，把打开的文件复制到该文件夹并改名为“说明.txt”，再把“说明.txt”设为只读；在桌面上为“说明.txt”建立名为“说明.txt”的快捷方式（文件管理器中“发送至 → 桌面（创建链接）”）；最后在考生文件夹下新建文件夹“temp.bak”，再把它删除到回收站。',
        ],
    ],
    'command_path' => 'check',
    'index_path' => 'exam/index',
    'database' => dirname(__DIR__, 2) . '/data/exam.sqlite',
    'score_root' => dirname(__DIR__) . '/score',
    // The candidate's working files, and where the files as shipped are kept (outside the web root).
    'operation_root' => dirname(__DIR__) . '/operation',
    'pristine_root' => dirname(__DIR__, 2) . '/data/pristine',
];
