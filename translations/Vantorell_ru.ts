<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>AboutWindow</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Версия</translation>
    </message>
    <message>
        <source>1.6</source>
        <translation>1.6</translation>
    </message>
    <message>
        <source>You connected to</source>
        <translation>Вы подключены к</translation>
    </message>
    <message>
        <source>Update channel:</source>
        <translation>Канал обновлений:</translation>
    </message>
    <message>
        <source>none</source>
        <translation>нет</translation>
    </message>
    <message>
        <source>Your site</source>
        <translation>Ваш сайт</translation>
    </message>
</context>
<context>
    <name>BugReportWindow</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Header</source>
        <translation>Заголовок</translation>
    </message>
    <message>
        <source>Problem description</source>
        <translation>Описание проблемы</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Отправить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>Description could not be empty</source>
        <translation>Описание не может быть пустым</translation>
    </message>
    <message>
        <source>No mail server is set for bug reports.</source>
        <translation>Не задан почтовый сервер для отчётов об ошибках.</translation>
    </message>
    <message>
        <source>No mail account is set for bug reports.</source>
        <translation>Не задана почтовая учётная запись для отчётов об ошибках.</translation>
    </message>
    <message>
        <source>No recipient is set for bug reports.</source>
        <translation>Не задан получатель отчётов об ошибках.</translation>
    </message>
    <message>
        <source>Connecting to the mail server...</source>
        <translation>Подключение к почтовому серверу...</translation>
    </message>
    <message>
        <source>The secret service holds no password for the mail account %1.</source>
        <translation>В хранилище паролей нет пароля почтовой учётной записи %1.</translation>
    </message>
    <message>
        <source>The secret service could not be asked for the mail password: %1</source>
        <translation>Не удалось получить пароль почты из хранилища паролей: %1</translation>
    </message>
    <message>
        <source>The secret service did not answer.</source>
        <translation>Хранилище паролей не ответило.</translation>
    </message>
    <message>
        <source>Signing in to the mail server...</source>
        <translation>Вход на почтовый сервер...</translation>
    </message>
    <message>
        <source>Sending the report...</source>
        <translation>Отправка отчёта...</translation>
    </message>
    <message>
        <source>The report has been sent.</source>
        <translation>Отчёт отправлен.</translation>
    </message>
    <message>
        <source>Could not connect to the mail server %1: %2</source>
        <translation>Не удалось подключиться к почтовому серверу %1: %2</translation>
    </message>
    <message>
        <source>The certificate of the mail server %1 could not be verified: %2</source>
        <translation>Не удалось проверить сертификат почтового сервера %1: %2</translation>
    </message>
    <message>
        <source>The mail server %1 did not answer with TLS: %2</source>
        <translation>Почтовый сервер %1 не ответил по TLS: %2</translation>
    </message>
    <message>
        <source>The mail server %1 did not answer in time.</source>
        <translation>Почтовый сервер %1 не ответил вовремя.</translation>
    </message>
    <message>
        <source>The connection to the mail server %1 was lost: %2</source>
        <translation>Соединение с почтовым сервером %1 прервано: %2</translation>
    </message>
    <message>
        <source>The mail server %1 refused the connection: %2</source>
        <translation>Почтовый сервер %1 отклонил подключение: %2</translation>
    </message>
    <message>
        <source>The mail server refused the sign-in: %1</source>
        <translation>Почтовый сервер отклонил вход: %1</translation>
    </message>
    <message>
        <source>The mail server refused the report: %1</source>
        <translation>Почтовый сервер отклонил отчёт: %1</translation>
    </message>
    <message>
        <source>The account or the recipient of bug reports is not a valid address.</source>
        <translation>Учётная запись или получатель отчётов об ошибках — не действительный адрес.</translation>
    </message>
    <message>
        <source>The report was not sent. %1</source>
        <translation>Отчёт не отправлен. %1</translation>
    </message>
</context>
<context>
    <name>ChatControl</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Open file</source>
        <translation>Открыть файл</translation>
    </message>
    <message>
        <source>Choose action</source>
        <translation>Выберите действие</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Открыть папку</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Visitor was redirected to you with message: %1</source>
        <translation>Посетитель перенаправлен вам с сообщением: %1</translation>
    </message>
    <message>
        <source>File transferred from visitor:</source>
        <translation>Файл от посетителя:</translation>
    </message>
    <message>
        <source>File transferred to visitor:</source>
        <translation>Файл посетителю:</translation>
    </message>
    <message>
        <source>Redirection failed</source>
        <translation>Перенаправление не удалось</translation>
    </message>
    <message>
        <source>Redirection was successful</source>
        <translation>Перенаправление выполнено</translation>
    </message>
    <message>
        <source>Message was not delivered: %1</source>
        <translation>Сообщение не доставлено: %1</translation>
    </message>
    <message>
        <source>Not enough free space to download %1</source>
        <translation>Недостаточно места на диске, чтобы скачать %1</translation>
    </message>
</context>
<context>
    <name>CobrowseView</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Follow</source>
        <translation>Следовать</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>Подсветка</translation>
    </message>
    <message>
        <source>Redirect</source>
        <translation>Перенаправить</translation>
    </message>
    <message>
        <source>Do you want to redirect visitor?</source>
        <translation>Перенаправить посетителя?</translation>
    </message>
</context>
<context>
    <name>DiagnosticsWindow</name>
    <message>
        <source>Diagnostics</source>
        <translation>Диагностика</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Общее</translation>
    </message>
    <message>
        <source>Xmpp</source>
        <translation>Xmpp</translation>
    </message>
    <message>
        <source>Time;Message</source>
        <translation>Время;Сообщение</translation>
    </message>
</context>
<context>
    <name>FeedAutoUpdater</name>
    <message>
        <source>Update available</source>
        <translation>Доступно обновление</translation>
    </message>
    <message>
        <source>Version %1 of Vantorell Desktop is available on %2. You are using version %3.</source>
        <translation>Версия %1 Vantorell Desktop доступна на %2. У вас установлена версия %3.</translation>
    </message>
</context>
<context>
    <name>FilesHelper</name>
    <message>
        <source>bytes</source>
        <translation>байт</translation>
    </message>
    <message>
        <source>KB</source>
        <translation>КБ</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>МБ</translation>
    </message>
    <message>
        <source>GB</source>
        <translation>ГБ</translation>
    </message>
    <message>
        <source>TB</source>
        <translation>ТБ</translation>
    </message>
    <message>
        <source>Save file as</source>
        <translation>Сохранить файл как</translation>
    </message>
    <message>
        <source>The file %1 was not downloaded automatically: too many files or too much data in a short time. Click the file to save it.</source>
        <translation>Файл %1 не загружен автоматически: слишком много файлов или данных за короткое время. Нажмите на файл, чтобы сохранить его.</translation>
    </message>
    <message>
        <source>The file %1 could not be downloaded: the file server did not give it.</source>
        <translation>Не удалось загрузить файл %1: файловый сервер не отдал его.</translation>
    </message>
    <message>
        <source>The file %1 could not be downloaded: the file server sent it on to an address that is not safe.</source>
        <translation>Не удалось загрузить файл %1: файловый сервер перенаправил запрос на небезопасный адрес.</translation>
    </message>
    <message>
        <source>The file %1 was not downloaded automatically: it brought more data than a visitor may send in a short time. Click the file to save it.</source>
        <translation>Файл %1 не загружен автоматически: в нём больше данных, чем посетитель может прислать за короткое время. Нажмите на файл, чтобы сохранить его.</translation>
    </message>
    <message>
        <source>The file %1 could not be downloaded: it could not be written.</source>
        <translation>Не удалось загрузить файл %1: его не удалось записать.</translation>
    </message>
    <message>
        <source>The file %1 could not be downloaded: the file server could not be reached.</source>
        <translation>Не удалось загрузить файл %1: файловый сервер недоступен.</translation>
    </message>
    <message>
        <source>The file %1 could not be saved to %2.</source>
        <translation>Не удалось сохранить файл %1 в %2.</translation>
    </message>
    <message>
        <source>The file %1 was not downloaded automatically: it is larger than the file server said. Click the file to save it.</source>
        <translation>Файл %1 не загружен автоматически: он больше, чем сообщил файловый сервер. Нажмите на файл, чтобы сохранить его.</translation>
    </message>
    <message>
        <source>The file %1 could not be downloaded: the file server was too slow.</source>
        <translation>Не удалось загрузить файл %1: файловый сервер отвечал слишком медленно.</translation>
    </message>
    <message>
        <source>The file %1 was saved to %2.</source>
        <translation>Файл %1 сохранён в %2.</translation>
    </message>
</context>
<context>
    <name>LanguageSelector</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
</context>
<context>
    <name>LoginControl</name>
    <message>
        <source>Login</source>
        <translation>Войти</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Имя пользователя</translation>
    </message>
    <message>
        <source>@</source>
        <translation>@</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Automatically login</source>
        <translation>Входить автоматически</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>status text</source>
        <translation>текст состояния</translation>
    </message>
    <message>
        <source>Logged in.</source>
        <translation>Вход выполнен.</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Подключение...</translation>
    </message>
    <message>
        <source>Conflict</source>
        <translation>Конфликт</translation>
    </message>
    <message>
        <source>Invalid charachters in jid</source>
        <translation>Недопустимые символы в адресе</translation>
    </message>
    <message>
        <source>Invalid login or password</source>
        <translation>Неверный логин или пароль</translation>
    </message>
    <message>
        <source>Remote server not found</source>
        <translation>Удалённый сервер не найден</translation>
    </message>
    <message>
        <source>Remote server timeout</source>
        <translation>Удалённый сервер не отвечает</translation>
    </message>
    <message>
        <source>Service unavailable</source>
        <translation>Сервис недоступен</translation>
    </message>
    <message>
        <source>Unknown error: </source>
        <translation>Неизвестная ошибка: </translation>
    </message>
    <message>
        <source>The remote host closed the connection</source>
        <translation>Удалённый узел закрыл соединение</translation>
    </message>
    <message>
        <source>Host not found</source>
        <translation>Сервер не найден</translation>
    </message>
    <message>
        <source>Network error: </source>
        <translation>Ошибка сети: </translation>
    </message>
</context>
<context>
    <name>LoginWindow</name>
    <message>
        <source>Login</source>
        <translation>Вход</translation>
    </message>
</context>
<context>
    <name>MainMenu</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Отчёт</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Online help</source>
        <translation>Онлайн-помощь</translation>
    </message>
    <message>
        <source>Bug report</source>
        <translation>Отчёт об ошибке</translation>
    </message>
    <message>
        <source>Online help </source>
        <translation>Онлайн-помощь </translation>
    </message>
</context>
<context>
    <name>MainTab</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Visitors</source>
        <translation>Посетители</translation>
    </message>
    <message>
        <source>Visitors (%1)</source>
        <translation>Посетители (%1)</translation>
    </message>
    <message>
        <source>Visitor called you from phone %1</source>
        <translation>Посетитель позвонил вам с телефона %1</translation>
    </message>
    <message>
        <source>File: %1</source>
        <translation>Файл: %1</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Vantorell</source>
        <translation>Vantorell</translation>
    </message>
    <message>
        <source>Diagnostics</source>
        <translation>Диагностика</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Подключено</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Подключение</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Отключено</translation>
    </message>
    <message>
        <source>Disconnected: the server said &quot;%1&quot;</source>
        <translation>Отключено: сервер сообщил «%1»</translation>
    </message>
    <message>
        <source>Signed in elsewhere: this session was closed by a sign-in from another place</source>
        <translation>Вход выполнен в другом месте: этот сеанс закрыт входом из другого места</translation>
    </message>
</context>
<context>
    <name>MenuButton</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Online helps</source>
        <translation>Онлайн-помощь</translation>
    </message>
</context>
<context>
    <name>MenuSeparator</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
</context>
<context>
    <name>NotificationCenter</name>
    <message>
        <source>New messages</source>
        <translation>Новые сообщения</translation>
    </message>
    <message numerus="yes">
        <source>%n new message(s)</source>
        <translation>
            <numerusform>%n новое сообщение</numerusform>
            <numerusform>%n новых сообщения</numerusform>
            <numerusform>%n новых сообщений</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>from %n visitor(s)</source>
        <translation>
            <numerusform>от %n посетителя</numerusform>
            <numerusform>от %n посетителей</numerusform>
            <numerusform>от %n посетителей</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>OnlineStateSelector</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Вторая линия</source>
        <translation>Вторая линия</translation>
    </message>
    <message>
        <source>Online</source>
        <translation>В сети</translation>
    </message>
    <message>
        <source>2nd line</source>
        <translation>Вторая линия</translation>
    </message>
    <message>
        <source>Away</source>
        <translation>Отошёл</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Не в сети</translation>
    </message>
    <message>
        <source>Change account</source>
        <translation>Сменить учётную запись</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Подключение</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>exception</source>
        <translation>исключение</translation>
    </message>
</context>
<context>
    <name>QuickResponsesEditor</name>
    <message>
        <source>Quick responses</source>
        <translation>Быстрые ответы</translation>
    </message>
    <message>
        <source>My quick responses</source>
        <translation>Мои быстрые ответы</translation>
    </message>
    <message>
        <source>Quick responses of other&apos;s operators</source>
        <translation>Быстрые ответы других операторов</translation>
    </message>
    <message>
        <source>Add new quick response</source>
        <translation>Добавить быстрый ответ</translation>
    </message>
    <message>
        <source>Create tag</source>
        <translation>Создать тег</translation>
    </message>
    <message>
        <source>New Tag</source>
        <translation>Новый тег</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Вопрос</translation>
    </message>
    <message>
        <source>Do you really want to delete this tag?</source>
        <translation>Вы действительно хотите удалить этот тег?</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Импорт</translation>
    </message>
    <message>
        <source>Import has been successfully finished, %1 responses imported</source>
        <translation>Импорт успешно завершён, импортировано ответов: %1</translation>
    </message>
</context>
<context>
    <name>QuickResponsesHelper</name>
    <message>
        <source>Greetings</source>
        <translation>Приветствие</translation>
    </message>
    <message>
        <source>How can I help you?</source>
        <translation>Чем я могу вам помочь?</translation>
    </message>
</context>
<context>
    <name>QuickResponsesImport</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Operators:</source>
        <translation>Операторы:</translation>
    </message>
    <message>
        <source>Quick responses of selected operator:</source>
        <translation>Быстрые ответы выбранного оператора:</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Выбрать все</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Ни одного</translation>
    </message>
    <message>
        <source>Import of quick responses
will automatically create new categories</source>
        <translation>Импорт быстрых ответов
автоматически создаст новые категории</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Импортировать</translation>
    </message>
</context>
<context>
    <name>QuickResponsesImportRow</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
</context>
<context>
    <name>QuickResponsesMenu</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
</context>
<context>
    <name>QuickResponsesMenuItem</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
</context>
<context>
    <name>QuickResponsesMenuPopup</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
</context>
<context>
    <name>QuickResponsesRow</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Enter text of the quick response</source>
        <translation>Введите текст быстрого ответа</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Изменить</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Вопрос</translation>
    </message>
    <message>
        <source>Do you really want to delete this quick response?</source>
        <translation>Вы действительно хотите удалить этот быстрый ответ?</translation>
    </message>
</context>
<context>
    <name>QuickResponsesTag</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
</context>
<context>
    <name>RedirectWindow</name>
    <message>
        <source>Redirect</source>
        <translation>Перенаправление</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Redirect visitor to operator %1</source>
        <translation>Перенаправить посетителя оператору %1</translation>
    </message>
</context>
<context>
    <name>SettingsWindow</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Общие</translation>
    </message>
    <message>
        <source>Visitors</source>
        <translation>Посетители</translation>
    </message>
    <message>
        <source>Basic</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Minimize application instead of closing</source>
        <translation>Сворачивать приложение вместо закрытия</translation>
    </message>
    <message>
        <source>Enable sounds</source>
        <translation>Включить звуки</translation>
    </message>
    <message>
        <source>Always show notifications and play sound</source>
        <translation>Всегда показывать уведомления и проигрывать звук</translation>
    </message>
    <message>
        <source>Change status to</source>
        <translation>Менять статус на</translation>
    </message>
    <message>
        <source>after </source>
        <translation>через </translation>
    </message>
    <message>
        <source>999</source>
        <translation>999</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>minutes of idle</source>
        <translation>минут бездействия</translation>
    </message>
    <message>
        <source>Downloads folder:</source>
        <translation>Папка загрузок:</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Обзор</translation>
    </message>
    <message>
        <source>Custom fields</source>
        <translation>Дополнительные поля</translation>
    </message>
    <message>
        <source>Save settings</source>
        <translation>Сохранить настройки</translation>
    </message>
    <message>
        <source>Away</source>
        <translation>Отошёл</translation>
    </message>
    <message>
        <source>2nd line</source>
        <translation>2-я линия</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Не в сети</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>Incorrect folder</source>
        <translation>Неверная папка</translation>
    </message>
    <message>
        <source>Choose folder for storing files</source>
        <translation>Выберите папку для хранения файлов</translation>
    </message>
</context>
<context>
    <name>TabBar</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>&lt;</source>
        <translation>&lt;</translation>
    </message>
    <message>
        <source>&gt;</source>
        <translation>&gt;</translation>
    </message>
</context>
<context>
    <name>TabButton</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>text</source>
        <translation>текст</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
</context>
<context>
    <name>Visitor</name>
    <message>
        <source>Visitor #</source>
        <translation>Посетитель №</translation>
    </message>
</context>
<context>
    <name>VisitorChatView</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Quick responses</source>
        <translation>Быстрые ответы</translation>
    </message>
    <message>
        <source>Seize</source>
        <translation>Перехватить</translation>
    </message>
    <message>
        <source>Redirect</source>
        <translation>Перенаправить</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Отправить</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Подробности</translation>
    </message>
    <message>
        <source>Cobrowse</source>
        <translation>Совместный просмотр</translation>
    </message>
    <message>
        <source>Visitor was redirected to %1 with message %2</source>
        <translation>Посетитель перенаправлен к %1 с сообщением %2</translation>
    </message>
    <message>
        <source>Visitor is transferred to you</source>
        <translation>Посетитель передан вам</translation>
    </message>
    <message>
        <source>Not sent: the visitor&apos;s address is not known</source>
        <translation>Не отправлено: адрес посетителя неизвестен</translation>
    </message>
    <message>
        <source>Not redirected: the chat with the visitor has ended</source>
        <translation>Не перенаправлено: чат с посетителем завершён</translation>
    </message>
    <message>
        <source>The seize was refused</source>
        <translation>Перехват отклонён</translation>
    </message>
</context>
<context>
    <name>VisitorDetailsView</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Visits</source>
        <translation>Визиты</translation>
    </message>
    <message>
        <source>Viewed pages</source>
        <translation>Просмотрено страниц</translation>
    </message>
    <message>
        <source>Time on site</source>
        <translation>Время на сайте</translation>
    </message>
    <message>
        <source>Country</source>
        <translation>Страна</translation>
    </message>
    <message>
        <source>City</source>
        <translation>Город</translation>
    </message>
    <message>
        <source>undefined</source>
        <translation>не определён</translation>
    </message>
    <message>
        <source>Organization</source>
        <translation>Организация</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP-адрес</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Источник</translation>
    </message>
    <message>
        <source>Current url</source>
        <translation>Текущая страница</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Заголовок</translation>
    </message>
    <message>
        <source>Chat status</source>
        <translation>Статус чата</translation>
    </message>
    <message>
        <source>Invite status</source>
        <translation>Статус приглашения</translation>
    </message>
    <message>
        <source>Current operator</source>
        <translation>Текущий оператор</translation>
    </message>
    <message>
        <source>Operating system</source>
        <translation>Операционная система</translation>
    </message>
    <message>
        <source>Browser</source>
        <translation>Браузер</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>Триггер</translation>
    </message>
</context>
<context>
    <name>VisitorHelper</name>
    <message>
        <source>Visitor has gone offline</source>
        <translation>Посетитель ушёл с сайта</translation>
    </message>
    <message>
        <source>Visitor is online</source>
        <translation>Посетитель на сайте</translation>
    </message>
</context>
<context>
    <name>VisitorListView</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Name;Id;Visits;Pages;Time on site;Сity;Os;Browser;Ip;Current operator;Current url</source>
        <translation>Имя;Id;Визиты;Страницы;Время на сайте;Город;ОС;Браузер;IP-адрес;Текущий оператор;Текущая страница</translation>
    </message>
    <message>
        <source>Chat</source>
        <translation>Чат</translation>
    </message>
    <message>
        <source>Browsing</source>
        <translation>Просматривают</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Заняты</translation>
    </message>
    <message>
        <source>Chat - %1</source>
        <translation>Чат - %1</translation>
    </message>
    <message>
        <source>Browsing - %1</source>
        <translation>Просматривают - %1</translation>
    </message>
    <message>
        <source>Busy - %1</source>
        <translation>Заняты - %1</translation>
    </message>
    <message>
        <source>The list is not current: connecting</source>
        <translation>Список не актуален: подключение</translation>
    </message>
    <message>
        <source>The list is not current: disconnected</source>
        <translation>Список не актуален: нет подключения</translation>
    </message>
</context>
</TS>
