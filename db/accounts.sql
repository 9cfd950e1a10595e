-- Visitas: one database account per user, and the rules the server keeps.
--
-- Run by `visitas --upgrade-database` (and by the demo and test set-up) after
-- db/history.sql, on the database named where @DB@ stands, as the database administrator: the
-- procedures and triggers below run with that account's rights (definer).
-- Every statement can run again on a database that already has them.
--
-- Each user connects with his own account, named by the database and the eleven digits of
-- his CPF (@DB@_11122233344; ed25519 authentication, TLS required), so that two databases on
-- one server never share an account. The access type is the role the server grants him:
-- @DB@_analista or @DB@_administrador. The roles read the tables and write what the screens
-- write; nothing in usuario is written by a user's own statements, only through the
-- procedures below, which first check, in usuario, that their caller is an active
-- administrator. A change of a user's access ends every open session of his account.
-- The triggers check what a user writes against the account that writes it: who recorded,
-- changed or cancelled a visit, when, and which visits an analyst may change; an inactive
-- user writes nothing. Sessions of any other account (the database administrator, the legacy
-- shared account) are checked only by the rules that hold for everybody: the numbering of
-- visits and requesters, and a cancelled visit staying cancelled.
--
-- Statements end with a semicolon at the end of a line, or with $$ between
-- DELIMITER lines, as the mariadb command-line client reads them.

CREATE ROLE IF NOT EXISTS `@DB@_analista`;
CREATE ROLE IF NOT EXISTS `@DB@_administrador`;

-- What every screen reads and writes, for both access types.
GRANT SELECT ON `@DB@`.entidade TO `@DB@_analista`, `@DB@_administrador`;
-- The entity form writes the contract text; the entity list activates and inactivates.
GRANT UPDATE (enti_txt_objetocontrato, enti_var_status) ON `@DB@`.entidade TO `@DB@_analista`, `@DB@_administrador`;
GRANT SELECT, INSERT, UPDATE ON `@DB@`.responsavel TO `@DB@_analista`, `@DB@_administrador`;
GRANT SELECT, INSERT, UPDATE ON `@DB@`.visita TO `@DB@_analista`, `@DB@_administrador`;
GRANT SELECT ON `@DB@`.versao TO `@DB@_analista`, `@DB@_administrador`;
-- A visit's attachments: attached (header and content), read, and marked as the visit's
-- signed sheet; never changed otherwise, and removed only through anexo_excluir below.
GRANT SELECT, INSERT ON `@DB@`.visita_anexo TO `@DB@_analista`, `@DB@_administrador`;
GRANT UPDATE (anex_bol_folhaassinada, anex_chr_sha256) ON `@DB@`.visita_anexo TO `@DB@_analista`, `@DB@_administrador`;
GRANT SELECT, INSERT ON `@DB@`.visita_anexo_parte TO `@DB@_analista`, `@DB@_administrador`;
-- The history is written by the server's triggers only, and only read by users.
GRANT SELECT ON `@DB@`.historico TO `@DB@_analista`, `@DB@_administrador`;
-- Every column of a user's row but his password.
GRANT SELECT (usua_chr_cpf, usua_var_nomeusuario, usua_var_situacao, usua_var_tipoacesso, usua_dte_ultimoacesso, usua_var_atualizasistema, usua_var_usandoversao) ON `@DB@`.usuario TO `@DB@_analista`, `@DB@_administrador`;

-- The version check before login: this account reads the version row and
-- nothing else. Its password is no secret (the client knows it), but it is not the
-- account's name, which a server's password check refuses.
CREATE USER IF NOT EXISTS visitas_versao@'%' IDENTIFIED VIA ed25519 USING PASSWORD('versao-publica') REQUIRE SSL;
ALTER USER visitas_versao@'%' IDENTIFIED VIA ed25519 USING PASSWORD('versao-publica') REQUIRE SSL;
GRANT SELECT ON `@DB@`.versao TO visitas_versao@'%';

DELIMITER $$
-- sessao_cpf(), the session's own CPF or NULL, comes with db/history.sql.

-- Whether a time stamp written by a client is the server's present moment,
-- give or take the clocks' difference and a slow network.
CREATE OR REPLACE FUNCTION carimbo_atual(momento datetime) RETURNS boolean DETERMINISTIC
BEGIN
  RETURN momento IS NOT NULL AND ABS(TIMESTAMPDIFF(SECOND, momento, NOW())) <= 300;
END$$

CREATE OR REPLACE PROCEDURE recusar(texto varchar(200))
BEGIN
  SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = texto;
END$$

-- The name of the user's row, as usuario holds it.
CREATE OR REPLACE FUNCTION nome_do_usuario(cpf char(14)) RETURNS varchar(200) CHARSET utf8mb4 DETERMINISTIC
BEGIN
  RETURN (SELECT usua_var_nomeusuario FROM usuario WHERE usua_chr_cpf = cpf);
END$$

-- Two texts that are the same to the letter: case, accents and trailing blanks count.
CREATE OR REPLACE FUNCTION mesmo_texto(a text, b text) RETURNS boolean DETERMINISTIC
BEGIN
  RETURN CAST(a AS BINARY) <=> CAST(b AS BINARY);
END$$

-- Whether the session is a user's own account whose row says he may still work: active, and
-- of this access type (NULL: any).
CREATE OR REPLACE FUNCTION sessao_ativa(tipo varchar(50)) RETURNS boolean DETERMINISTIC
BEGIN
  RETURN EXISTS (SELECT 1 FROM usuario WHERE usua_chr_cpf = sessao_cpf()
                   AND CAST(usua_var_situacao AS BINARY) = 'ATIVO'
                   AND (tipo IS NULL OR CAST(usua_var_tipoacesso AS BINARY) = CAST(tipo AS BINARY)));
END$$

-- A user's own account writes nothing once his row says he is inactive, even from a session
-- opened before (on a node of a cluster whose sessions the deactivation could not end).
CREATE OR REPLACE PROCEDURE exigir_usuario_ativo()
BEGIN
  IF sessao_cpf() IS NOT NULL AND NOT sessao_ativa(NULL) THEN
    CALL recusar('Este usuário não está mais ativo no sistema: entre novamente ou procure um administrador.');
  END IF;
END$$

-- A login records its moment and the version in use on the user's own row.
CREATE OR REPLACE PROCEDURE registrar_acesso(IN versao varchar(40)) SQL SECURITY DEFINER
BEGIN
  DECLARE cpf char(14) DEFAULT sessao_cpf();
  IF cpf IS NULL THEN
    CALL recusar('Somente a conta de um usuário registra o seu acesso.');
  END IF;
  CALL exigir_usuario_ativo();
  UPDATE usuario SET usua_dte_ultimoacesso = NOW(), usua_var_usandoversao = versao
   WHERE usua_chr_cpf = cpf;
END$$

-- Numbers of visits and requesters are taken by the client as one above the highest. A
-- number above that would leave a gap, and one at the top of the range would stop every
-- later registration: whoever inserts, a new number is at most the next one (a number
-- already taken meets the key, and the client takes the next).
CREATE OR REPLACE PROCEDURE exigir_numero_seguinte(numero bigint, maior bigint, texto varchar(120))
BEGIN
  IF numero IS NULL OR numero < 1 OR numero > IFNULL(maior, 0) + 1 THEN
    CALL recusar(CONCAT(texto, ' ', IFNULL(maior, 0) + 1, '.'));
  END IF;
END$$

-- Whether a change of a visit only fills its weekday: the main window fills the weekday of
-- older visits at each login, whoever recorded them.
CREATE OR REPLACE FUNCTION so_dia_da_semana(velho_dia varchar(120), novo_dia varchar(120), mudou_outra boolean) RETURNS boolean DETERMINISTIC
BEGIN
  RETURN velho_dia IS NULL AND novo_dia IS NOT NULL AND NOT mudou_outra;
END$$

-- A visit is recorded, and every change of it saved, in the name of the account that writes
-- it; its registration moment never changes; a cancellation is signed by the account that
-- writes it, at the present moment. An analyst changes and cancels only the visits that carry
-- his CPF, as his visit list shows them; a cancelled visit stays cancelled.
CREATE OR REPLACE TRIGGER visita_autoria_inclusao BEFORE INSERT ON visita FOR EACH ROW
BEGIN
  DECLARE cpf char(14) DEFAULT sessao_cpf();
  CALL exigir_numero_seguinte(NEW.visi_int_id, (SELECT MAX(visi_int_id) FROM visita),
                              'O número de uma nova visita deve ser o seguinte ao maior já registrado:');
  IF cpf IS NOT NULL THEN
    CALL exigir_usuario_ativo();
    IF NOT (NEW.visi_chr_cpftecnico <=> cpf) OR NOT mesmo_texto(NEW.visi_var_nometecnico, nome_do_usuario(cpf)) THEN
      CALL recusar('Uma visita só pode ser registrada em nome do usuário que a grava.');
    END IF;
    IF NOT (NEW.visi_chr_cpfanalista <=> cpf) THEN
      CALL recusar('Uma visita só pode ser registrada em nome do usuário que a grava.');
    END IF;
    IF NOT carimbo_atual(NEW.visi_dte_cadastradodia) THEN
      CALL recusar('A data de cadastro da visita deve ser a do momento da gravação.');
    END IF;
    IF NEW.visi_var_canceladopor IS NOT NULL AND NOT mesmo_texto(NEW.visi_var_canceladopor, nome_do_usuario(cpf)) THEN
      CALL recusar('O cancelamento de uma visita só pode ser registrado em nome do usuário que o grava.');
    END IF;
    IF NEW.visi_dte_canceladodia IS NOT NULL AND NOT carimbo_atual(NEW.visi_dte_canceladodia) THEN
      CALL recusar('A data de cancelamento deve ser a do momento da gravação.');
    END IF;
  END IF;
END$$

CREATE OR REPLACE TRIGGER visita_autoria_alteracao BEFORE UPDATE ON visita FOR EACH ROW
BEGIN
  DECLARE cpf char(14) DEFAULT sessao_cpf();
  IF NOT (NEW.visi_int_id <=> OLD.visi_int_id) THEN
    CALL recusar('O número de uma visita não pode ser alterado.');
  END IF;
  IF CAST(OLD.visi_var_status AS BINARY) = 'CANCELADA' AND NOT mesmo_texto(NEW.visi_var_status, OLD.visi_var_status) THEN
    CALL recusar('Uma visita cancelada não pode voltar a ficar ativa.');
  END IF;
  IF cpf IS NOT NULL THEN
    CALL exigir_usuario_ativo();
    IF NOT (OLD.visi_chr_cpftecnico <=> cpf) AND NOT sessao_ativa('ADMINISTRADOR')
       AND NOT so_dia_da_semana(OLD.visi_var_diasemana, NEW.visi_var_diasemana,
             NOT (NEW.enti_int_id <=> OLD.enti_int_id AND NEW.visi_dte_datavisita <=> OLD.visi_dte_datavisita
                  AND mesmo_texto(NEW.visi_txt_tarefasrealizadas, OLD.visi_txt_tarefasrealizadas)
                  AND mesmo_texto(NEW.visi_var_assinatura, OLD.visi_var_assinatura)
                  AND mesmo_texto(NEW.enti_var_numentidade, OLD.enti_var_numentidade)
                  AND mesmo_texto(NEW.visi_var_nomeentidade, OLD.visi_var_nomeentidade)
                  AND mesmo_texto(NEW.visi_var_local, OLD.visi_var_local)
                  AND mesmo_texto(NEW.visi_var_nometecnico, OLD.visi_var_nometecnico)
                  AND NEW.visi_chr_cpftecnico <=> OLD.visi_chr_cpftecnico
                  AND NEW.visi_dte_cadastradodia <=> OLD.visi_dte_cadastradodia
                  AND NEW.visi_dte_alteradodia <=> OLD.visi_dte_alteradodia
                  AND NEW.visi_chr_cpfanalista <=> OLD.visi_chr_cpfanalista
                  AND mesmo_texto(NEW.visi_var_status, OLD.visi_var_status)
                  AND mesmo_texto(NEW.visi_var_motivocancelamento, OLD.visi_var_motivocancelamento)
                  AND NEW.visi_dte_canceladodia <=> OLD.visi_dte_canceladodia
                  AND mesmo_texto(NEW.visi_var_canceladopor, OLD.visi_var_canceladopor)
                  AND NEW.resp_int_id <=> OLD.resp_int_id
                  AND mesmo_texto(NEW.visi_var_vinculosolicitante, OLD.visi_var_vinculosolicitante)
                  AND mesmo_texto(NEW.visi_txt_objetocontrato, OLD.visi_txt_objetocontrato))) THEN
      CALL recusar('Um analista só pode alterar ou cancelar as visitas gravadas em seu nome.');
    END IF;
    -- Every save of a visit signs it with the user who saves it: the analyst may change,
    -- but only to the session's own user.
    IF (NOT (NEW.visi_chr_cpftecnico <=> OLD.visi_chr_cpftecnico) OR NOT mesmo_texto(NEW.visi_var_nometecnico, OLD.visi_var_nometecnico))
       AND (NOT (NEW.visi_chr_cpftecnico <=> cpf) OR NOT mesmo_texto(NEW.visi_var_nometecnico, nome_do_usuario(cpf))) THEN
      CALL recusar('Uma visita só pode ser gravada em nome do usuário que a grava.');
    END IF;
    IF NOT (NEW.visi_chr_cpfanalista <=> OLD.visi_chr_cpfanalista) THEN
      CALL recusar('O usuário que registrou uma visita não pode ser alterado.');
    END IF;
    IF NOT (NEW.visi_dte_cadastradodia <=> OLD.visi_dte_cadastradodia) THEN
      CALL recusar('A data de cadastro de uma visita não pode ser alterada.');
    END IF;
    IF NOT (NEW.visi_dte_alteradodia <=> OLD.visi_dte_alteradodia) AND NOT carimbo_atual(NEW.visi_dte_alteradodia) THEN
      CALL recusar('A data de alteração da visita deve ser a do momento da gravação.');
    END IF;
    IF NOT mesmo_texto(NEW.visi_var_canceladopor, OLD.visi_var_canceladopor) AND NOT mesmo_texto(NEW.visi_var_canceladopor, nome_do_usuario(cpf)) THEN
      CALL recusar('O cancelamento de uma visita só pode ser registrado em nome do usuário que o grava.');
    END IF;
    IF NOT (NEW.visi_dte_canceladodia <=> OLD.visi_dte_canceladodia) AND NOT carimbo_atual(NEW.visi_dte_canceladodia) THEN
      CALL recusar('A data de cancelamento deve ser a do momento da gravação.');
    END IF;
  END IF;
END$$

CREATE OR REPLACE TRIGGER responsavel_carimbo_inclusao BEFORE INSERT ON responsavel FOR EACH ROW
BEGIN
  CALL exigir_numero_seguinte(NEW.resp_int_id, (SELECT MAX(resp_int_id) FROM responsavel),
                              'O número de um novo solicitante deve ser o seguinte ao maior já registrado:');
  IF sessao_cpf() IS NOT NULL THEN
    CALL exigir_usuario_ativo();
    IF NOT carimbo_atual(NEW.resp_dte_cadastradodia) THEN
      CALL recusar('A data de cadastro do solicitante deve ser a do momento da gravação.');
    END IF;
  END IF;
END$$

CREATE OR REPLACE TRIGGER responsavel_carimbo_alteracao BEFORE UPDATE ON responsavel FOR EACH ROW
BEGIN
  IF NOT (NEW.resp_int_id <=> OLD.resp_int_id) THEN
    CALL recusar('O número de um solicitante não pode ser alterado.');
  END IF;
  IF sessao_cpf() IS NOT NULL THEN
    CALL exigir_usuario_ativo();
    IF NOT (NEW.resp_dte_cadastradodia <=> OLD.resp_dte_cadastradodia) THEN
      CALL recusar('A data de cadastro do solicitante não pode ser alterada.');
    END IF;
    IF NOT (NEW.resp_dte_alteradodia <=> OLD.resp_dte_alteradodia) AND NOT carimbo_atual(NEW.resp_dte_alteradodia) THEN
      CALL recusar('A data de alteração do solicitante deve ser a do momento da gravação.');
    END IF;
  END IF;
END$$

CREATE OR REPLACE TRIGGER entidade_usuario_ativo BEFORE UPDATE ON entidade FOR EACH ROW
BEGIN
  CALL exigir_usuario_ativo();
END$$

-- A visit's attachments. Whoever may change a visit (an administrator, or the analyst whose
-- CPF it carries) attaches files to it and marks its signed sheet, in his own name and at the
-- present moment. What holds for everybody: a file is a PDF, JPEG or PNG of at most 20 MB;
-- its content goes in numbered parts, in order, that add up to its size and no more, and its
-- SHA-256 is written once, when they do (in the transaction that sends the file); once stored
-- nothing of it changes but the signed sheet's mark, and it is removed only whole, by
-- anexo_excluir.
CREATE OR REPLACE FUNCTION pode_alterar_visita(visita_id int) RETURNS boolean DETERMINISTIC
BEGIN
  RETURN sessao_ativa('ADMINISTRADOR')
      OR EXISTS (SELECT 1 FROM visita WHERE visi_int_id = visita_id AND visi_chr_cpftecnico = sessao_cpf());
END$$

CREATE OR REPLACE TRIGGER visita_anexo_inclusao BEFORE INSERT ON visita_anexo FOR EACH ROW
BEGIN
  DECLARE cpf char(14) DEFAULT sessao_cpf();
  IF NOT EXISTS (SELECT 1 FROM visita WHERE visi_int_id = NEW.visi_int_id) THEN
    CALL recusar('A visita deste anexo não existe.');
  END IF;
  IF TRIM(IFNULL(NEW.anex_var_nome, '')) = '' THEN
    CALL recusar('Um anexo deve ter o nome do seu arquivo.');
  END IF;
  IF NEW.anex_var_tipo IS NULL OR CAST(NEW.anex_var_tipo AS BINARY) NOT IN ('application/pdf', 'image/jpeg', 'image/png') THEN
    CALL recusar('Tipo de arquivo não aceito: anexe um PDF, JPEG ou PNG.');
  END IF;
  IF NEW.anex_int_tamanho IS NULL OR NEW.anex_int_tamanho < 1 OR NEW.anex_int_tamanho > 20971520 THEN
    CALL recusar('Um anexo tem de 1 byte a 20 MB.');
  END IF;
  IF NEW.anex_chr_sha256 IS NOT NULL THEN
    CALL recusar('O SHA-256 de um anexo é gravado depois do seu conteúdo.');
  END IF;
  IF cpf IS NOT NULL THEN
    CALL exigir_usuario_ativo();
    IF NOT pode_alterar_visita(NEW.visi_int_id) THEN
      CALL recusar('Um analista só pode anexar arquivos às visitas gravadas em seu nome.');
    END IF;
    IF NOT (NEW.anex_chr_cpf <=> cpf) THEN
      CALL recusar('Um anexo só pode ser registrado em nome do usuário que o grava.');
    END IF;
    IF NOT carimbo_atual(NEW.anex_dte_anexadodia) THEN
      CALL recusar('A data de um anexo deve ser a do momento da gravação.');
    END IF;
  END IF;
END$$

CREATE OR REPLACE TRIGGER visita_anexo_alteracao BEFORE UPDATE ON visita_anexo FOR EACH ROW
BEGIN
  IF NOT (NEW.anex_int_id <=> OLD.anex_int_id) OR NOT (NEW.visi_int_id <=> OLD.visi_int_id)
     OR NOT mesmo_texto(NEW.anex_var_nome, OLD.anex_var_nome) OR NOT mesmo_texto(NEW.anex_var_tipo, OLD.anex_var_tipo)
     OR NOT (NEW.anex_int_tamanho <=> OLD.anex_int_tamanho) OR (OLD.anex_chr_sha256 IS NOT NULL AND NOT mesmo_texto(NEW.anex_chr_sha256, OLD.anex_chr_sha256))
     OR NOT (NEW.anex_chr_cpf <=> OLD.anex_chr_cpf) OR NOT (NEW.anex_dte_anexadodia <=> OLD.anex_dte_anexadodia) THEN
    CALL recusar('Um anexo gravado não pode ser alterado: somente a marca de folha assinada muda.');
  END IF;
  -- The SHA-256 closes the sending of the content, by whoever sent it: 64 hexadecimal digits,
  -- once the parts add up to the size.
  IF OLD.anex_chr_sha256 IS NULL AND NOT (NEW.anex_chr_sha256 <=> OLD.anex_chr_sha256) THEN
    IF CAST(NEW.anex_chr_sha256 AS BINARY) NOT REGEXP '^[0-9a-f]{64}$' THEN
      CALL recusar('O SHA-256 de um anexo são 64 algarismos hexadecimais.');
    END IF;
    IF NOT (OLD.anex_int_tamanho <=> (SELECT SUM(anpa_int_tamanho) FROM visita_anexo_parte WHERE anex_int_id = OLD.anex_int_id)) THEN
      CALL recusar('O conteúdo do anexo não foi gravado por inteiro.');
    END IF;
    IF sessao_cpf() IS NOT NULL AND NOT (OLD.anex_chr_cpf <=> sessao_cpf()) THEN
      CALL recusar('O conteúdo de um anexo só é gravado por quem o anexou.');
    END IF;
  END IF;
  IF NOT (NEW.anex_bol_folhaassinada <=> OLD.anex_bol_folhaassinada) AND sessao_cpf() IS NOT NULL THEN
    CALL exigir_usuario_ativo();
    IF NOT pode_alterar_visita(NEW.visi_int_id) THEN
      CALL recusar('Um analista só pode marcar a folha assinada das visitas gravadas em seu nome.');
    END IF;
  END IF;
END$$

CREATE OR REPLACE TRIGGER visita_anexo_exclusao BEFORE DELETE ON visita_anexo FOR EACH ROW
BEGIN
  IF NOT (@visitas_anexo_excluido <=> OLD.anex_int_id) THEN
    CALL recusar('Um anexo só é excluído por um administrador, pela tela da visita.');
  END IF;
END$$

-- A part is the next of its attachment, by the user who attached it, and takes the
-- attachment no further than its size: a stored file, whole, takes no more.
CREATE OR REPLACE TRIGGER visita_anexo_parte_inclusao BEFORE INSERT ON visita_anexo_parte FOR EACH ROW
BEGIN
  DECLARE tamanho bigint DEFAULT (SELECT anex_int_tamanho FROM visita_anexo WHERE anex_int_id = NEW.anex_int_id);
  DECLARE dono char(14) DEFAULT (SELECT anex_chr_cpf FROM visita_anexo WHERE anex_int_id = NEW.anex_int_id);
  DECLARE partes bigint DEFAULT (SELECT COUNT(*) FROM visita_anexo_parte WHERE anex_int_id = NEW.anex_int_id);
  DECLARE gravado bigint DEFAULT (SELECT IFNULL(SUM(anpa_int_tamanho), 0) FROM visita_anexo_parte WHERE anex_int_id = NEW.anex_int_id);
  IF tamanho IS NULL THEN
    CALL recusar('O anexo deste conteúdo não existe.');
  END IF;
  SET NEW.anpa_int_tamanho = IFNULL(LENGTH(NEW.anpa_blo_conteudo), 0);
  IF NEW.anpa_int_tamanho = 0 OR NOT (NEW.anpa_int_sequencia <=> partes) OR gravado + NEW.anpa_int_tamanho > tamanho THEN
    CALL recusar('O conteúdo de um anexo gravado não pode ser alterado.');
  END IF;
  IF sessao_cpf() IS NOT NULL AND NOT (dono <=> sessao_cpf()) THEN
    CALL recusar('O conteúdo de um anexo só é gravado por quem o anexou.');
  END IF;
END$$

CREATE OR REPLACE TRIGGER visita_anexo_parte_alteracao BEFORE UPDATE ON visita_anexo_parte FOR EACH ROW
BEGIN
  CALL recusar('O conteúdo de um anexo gravado não pode ser alterado.');
END$$

CREATE OR REPLACE TRIGGER visita_anexo_parte_exclusao BEFORE DELETE ON visita_anexo_parte FOR EACH ROW
BEGIN
  IF NOT (@visitas_anexo_excluido <=> OLD.anex_int_id) THEN
    CALL recusar('O conteúdo de um anexo gravado não pode ser alterado.');
  END IF;
END$$

-- Removes an attachment whole, header and content, in one transaction: the administrators'
-- role alone may call it, and it checks first that its caller is still an active
-- administrator by usuario. The history keeps what was removed, by whom and when.
CREATE OR REPLACE PROCEDURE anexo_excluir(IN anexo int) SQL SECURITY DEFINER
BEGIN
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    ROLLBACK;
    SET @visitas_anexo_excluido = NULL;
    RESIGNAL;
  END;
  IF sessao_cpf() IS NULL OR NOT sessao_ativa('ADMINISTRADOR') THEN
    CALL recusar('Somente um administrador ativo do sistema pode excluir um anexo.');
  END IF;
  IF NOT EXISTS (SELECT 1 FROM visita_anexo WHERE anex_int_id = anexo) THEN
    CALL recusar('Anexo não encontrado: ele pode já ter sido excluído.');
  END IF;
  START TRANSACTION;
  SET @visitas_anexo_excluido = anexo;
  DELETE FROM visita_anexo_parte WHERE anex_int_id = anexo;
  DELETE FROM visita_anexo WHERE anex_int_id = anexo;
  SET @visitas_anexo_excluido = NULL;
  COMMIT;
END$$

-- The administration of users: the administrators' role alone may call these, and each
-- checks first that its caller is still an active administrator by usuario, whatever role
-- his session started with. An account is named by the database and the CPF's eleven
-- digits; the statements that manage accounts take no parameters, so they are written here
-- from checked values.
CREATE OR REPLACE PROCEDURE executar(texto text)
BEGIN
  PREPARE comando FROM texto;
  EXECUTE comando;
  DEALLOCATE PREPARE comando;
END$$

CREATE OR REPLACE PROCEDURE exigir_administrador()
BEGIN
  IF sessao_cpf() IS NULL OR NOT sessao_ativa('ADMINISTRADOR') THEN
    CALL recusar('Somente um administrador ativo do sistema pode administrar os usuários.');
  END IF;
END$$

CREATE OR REPLACE PROCEDURE exigir_cpf(cpf char(14))
BEGIN
  IF cpf IS NULL OR CAST(cpf AS BINARY) NOT REGEXP '^[0-9]{3}[.][0-9]{3}[.][0-9]{3}-[0-9]{2}$' THEN
    CALL recusar('CPF inválido: use 999.999.999-99.');
  END IF;
END$$

-- The account's name, without its host.
CREATE OR REPLACE FUNCTION nome_da_conta(cpf char(14)) RETURNS varchar(80) CHARSET utf8mb4 DETERMINISTIC
BEGIN
  CALL exigir_cpf(cpf);
  RETURN CONCAT(DATABASE(), '_', REPLACE(REPLACE(cpf, '.', ''), '-', ''));
END$$

CREATE OR REPLACE FUNCTION conta_do_usuario(cpf char(14)) RETURNS varchar(100) CHARSET utf8mb4 DETERMINISTIC
BEGIN
  RETURN CONCAT('''', nome_da_conta(cpf), '''@''%''');
END$$

-- The two access types, written exactly so: no other case, accent or blank.
CREATE OR REPLACE PROCEDURE exigir_tipo(tipo varchar(50))
BEGIN
  IF tipo IS NULL OR CAST(tipo AS BINARY) NOT IN ('ADMINISTRADOR', 'ANALISTA') THEN
    CALL recusar('Tipo de acesso inválido: use ADMINISTRADOR ou ANALISTA.');
  END IF;
END$$

CREATE OR REPLACE FUNCTION papel_do_acesso(tipo varchar(50)) RETURNS varchar(200) CHARSET utf8mb4 DETERMINISTIC
BEGIN
  CALL exigir_tipo(tipo);
  RETURN CONCAT('`', DATABASE(), IF(CAST(tipo AS BINARY) = 'ADMINISTRADOR', '_administrador`', '_analista`'));
END$$

-- The server's own minimum for a new password, as the screens say it before sending.
CREATE OR REPLACE PROCEDURE exigir_senha(senha varchar(200))
BEGIN
  IF IFNULL(senha, '') = '' THEN
    CALL recusar('Informe a senha inicial do usuário.');
  END IF;
  IF CHAR_LENGTH(senha) < 8 THEN
    CALL recusar('A senha deve ter pelo menos 8 caracteres.');
  END IF;
END$$

-- A user registered before the accounts has none until the upgrade makes it.
CREATE OR REPLACE PROCEDURE exigir_conta(cpf char(14))
BEGIN
  IF NOT EXISTS (SELECT 1 FROM mysql.user WHERE user = nome_da_conta(cpf) AND host = '%') THEN
    CALL recusar('Este usuário ainda não tem conta no banco de dados: execute visitas --upgrade-database.');
  END IF;
END$$

-- Ends every open session of the user's account on this server but the caller's own: a
-- change of his access holds from his next statement, not from his next login.
CREATE OR REPLACE PROCEDURE encerrar_sessoes(cpf char(14))
BEGIN
  DECLARE conta varchar(80) DEFAULT nome_da_conta(cpf);
  DECLARE fim boolean DEFAULT FALSE;
  DECLARE sessao bigint;
  DECLARE sessoes CURSOR FOR
    SELECT id FROM information_schema.processlist WHERE user = conta AND id <> CONNECTION_ID();
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET fim = TRUE;
  OPEN sessoes;
  ler: LOOP
    FETCH sessoes INTO sessao;
    IF fim THEN
      LEAVE ler;
    END IF;
    BEGIN
      -- A session that ended by itself meanwhile: nothing to end.
      DECLARE CONTINUE HANDLER FOR SQLEXCEPTION BEGIN END;
      CALL executar(CONCAT('KILL CONNECTION ', sessao));
    END;
  END LOOP;
  CLOSE sessoes;
END$$

-- Gives the account the role of the access type, as its default role, and no other.
CREATE OR REPLACE PROCEDURE conceder_acesso(cpf char(14), tipo varchar(50))
BEGIN
  DECLARE conta varchar(100) DEFAULT conta_do_usuario(cpf);
  DECLARE papel varchar(200) DEFAULT papel_do_acesso(tipo);
  BEGIN
    -- A role the account does not hold cannot be revoked: nothing to undo.
    DECLARE CONTINUE HANDLER FOR SQLEXCEPTION BEGIN END;
    CALL executar(CONCAT('REVOKE `', DATABASE(), '_administrador` FROM ', conta));
    CALL executar(CONCAT('REVOKE `', DATABASE(), '_analista` FROM ', conta));
  END;
  CALL executar(CONCAT('GRANT ', papel, ' TO ', conta));
  CALL executar(CONCAT('SET DEFAULT ROLE ', papel, ' FOR ', conta));
END$$

-- A new user: his row and his account, with an initial password that he must
-- change at his first login. Every value is checked before anything is made.
CREATE OR REPLACE PROCEDURE usuario_incluir(IN cpf char(14), IN nome varchar(200), IN tipo varchar(50), IN senha varchar(200)) SQL SECURITY DEFINER
BEGIN
  DECLARE conta varchar(100);
  CALL exigir_administrador();
  SET conta = conta_do_usuario(cpf);
  IF TRIM(IFNULL(nome, '')) = '' THEN
    CALL recusar('Informe o nome do usuário.');
  END IF;
  CALL exigir_tipo(tipo);
  CALL exigir_senha(senha);
  IF EXISTS (SELECT 1 FROM usuario WHERE usua_chr_cpf = cpf) THEN
    CALL recusar('Já existe um usuário com este CPF.');
  END IF;
  -- The account first: its statements commit on their own, and a row without an account
  -- would be a user who cannot log in. The account is this database's own (its name says
  -- so): one left by an earlier failed attempt is replaced, and no other database's is.
  CALL executar(CONCAT('CREATE OR REPLACE USER ', conta, ' IDENTIFIED VIA ed25519 USING PASSWORD(', QUOTE(senha), ') REQUIRE SSL PASSWORD EXPIRE'));
  CALL conceder_acesso(cpf, tipo);
  INSERT INTO usuario (usua_chr_cpf, usua_var_nomeusuario, usua_var_situacao, usua_var_tipoacesso, usua_var_atualizasistema)
  VALUES (cpf, TRIM(nome), 'ATIVO', tipo, 'NAO');
END$$

CREATE OR REPLACE PROCEDURE usuario_alterar(IN cpf char(14), IN nome varchar(200), IN tipo varchar(50)) SQL SECURITY DEFINER
BEGIN
  DECLARE antes varchar(50);
  CALL exigir_administrador();
  CALL exigir_cpf(cpf);
  IF TRIM(IFNULL(nome, '')) = '' THEN
    CALL recusar('Informe o nome do usuário.');
  END IF;
  CALL exigir_tipo(tipo);
  IF NOT EXISTS (SELECT 1 FROM usuario WHERE usua_chr_cpf = cpf) THEN
    CALL recusar('Usuário não encontrado.');
  END IF;
  CALL exigir_conta(cpf);
  SET antes = (SELECT usua_var_tipoacesso FROM usuario WHERE usua_chr_cpf = cpf);
  IF cpf = sessao_cpf() AND CAST(tipo AS BINARY) <> 'ADMINISTRADOR' THEN
    CALL recusar('Um administrador não pode retirar de si mesmo o acesso de administrador.');
  END IF;
  UPDATE usuario SET usua_var_nomeusuario = TRIM(nome), usua_var_tipoacesso = tipo WHERE usua_chr_cpf = cpf;
  CALL conceder_acesso(cpf, tipo);
  IF NOT mesmo_texto(antes, tipo) THEN
    CALL encerrar_sessoes(cpf);
  END IF;
END$$

-- Deactivating a user locks his account and ends his sessions; reactivating unlocks it.
CREATE OR REPLACE PROCEDURE usuario_situacao(IN cpf char(14), IN ativo boolean) SQL SECURITY DEFINER
BEGIN
  DECLARE conta varchar(100);
  CALL exigir_administrador();
  SET conta = conta_do_usuario(cpf);
  IF ativo IS NULL THEN
    CALL recusar('Informe se o usuário fica ativo ou inativo.');
  END IF;
  IF NOT EXISTS (SELECT 1 FROM usuario WHERE usua_chr_cpf = cpf) THEN
    CALL recusar('Usuário não encontrado.');
  END IF;
  CALL exigir_conta(cpf);
  IF cpf = sessao_cpf() AND NOT ativo THEN
    CALL recusar('Um usuário não pode desativar a si mesmo.');
  END IF;
  UPDATE usuario SET usua_var_situacao = IF(ativo, 'ATIVO', 'INATIVO') WHERE usua_chr_cpf = cpf;
  CALL executar(CONCAT('ALTER USER ', conta, IF(ativo, ' ACCOUNT UNLOCK', ' ACCOUNT LOCK')));
  IF NOT ativo THEN
    CALL encerrar_sessoes(cpf);
  END IF;
END$$

-- A new initial password, to be changed at the user's next login. It also lifts the block
-- that wrong passwords put on the account, and ends the account's open sessions.
CREATE OR REPLACE PROCEDURE usuario_redefinir_senha(IN cpf char(14), IN senha varchar(200)) SQL SECURITY DEFINER
BEGIN
  DECLARE conta varchar(100);
  CALL exigir_administrador();
  SET conta = conta_do_usuario(cpf);
  CALL exigir_senha(senha);
  IF NOT EXISTS (SELECT 1 FROM usuario WHERE usua_chr_cpf = cpf) THEN
    CALL recusar('Usuário não encontrado.');
  END IF;
  CALL exigir_conta(cpf);
  CALL executar(CONCAT('ALTER USER ', conta, ' IDENTIFIED VIA ed25519 USING PASSWORD(', QUOTE(senha), ') PASSWORD EXPIRE'));
  IF cpf <> sessao_cpf() THEN
    CALL encerrar_sessoes(cpf);
  END IF;
END$$

-- The sessions of a user's account on this server, for the nodes of a cluster other than the
-- one that changed his access.
CREATE OR REPLACE PROCEDURE usuario_encerrar_sessoes(IN cpf char(14)) SQL SECURITY DEFINER
BEGIN
  CALL exigir_administrador();
  CALL encerrar_sessoes(cpf);
END$$
DELIMITER ;

GRANT EXECUTE ON PROCEDURE `@DB@`.registrar_acesso TO `@DB@_analista`, `@DB@_administrador`;
GRANT EXECUTE ON PROCEDURE `@DB@`.usuario_incluir TO `@DB@_administrador`;
GRANT EXECUTE ON PROCEDURE `@DB@`.usuario_alterar TO `@DB@_administrador`;
GRANT EXECUTE ON PROCEDURE `@DB@`.usuario_situacao TO `@DB@_administrador`;
GRANT EXECUTE ON PROCEDURE `@DB@`.usuario_redefinir_senha TO `@DB@_administrador`;
GRANT EXECUTE ON PROCEDURE `@DB@`.usuario_encerrar_sessoes TO `@DB@_administrador`;
GRANT EXECUTE ON PROCEDURE `@DB@`.anexo_excluir TO `@DB@_administrador`;
