-- Visitas: one database account per user, and the rules the server keeps.
--
-- Run by `visitas --upgrade-database` (and by the demo and test set-up) after
-- db/history.sql, on the database named where @DB@ stands, as the database administrator: the
-- procedures and triggers below run with that account's rights (definer).
-- Every statement can run again on a database that already has them.
--
-- Each user connects with his own account, named by the eleven digits of his
-- CPF (ed25519 authentication, TLS required). The access type is the role the
-- server grants him: @DB@_analista or @DB@_administrador. The roles read the
-- tables and write what the screens write; nothing in usuario is written by a
-- user's own statements, only through the procedures below; who recorded or
-- cancelled a visit, and when, is checked by the triggers against the account
-- that writes it. Sessions of any other account (the database administrator,
-- the legacy shared account) are not checked.
--
-- Statements end with a semicolon at the end of a line, or with $$ between
-- DELIMITER lines, as the mariadb command-line client reads them.

CREATE ROLE IF NOT EXISTS `@DB@_analista`;
CREATE ROLE IF NOT EXISTS `@DB@_administrador`;

-- What every screen reads and writes, for both access types.
GRANT SELECT ON `@DB@`.entidade TO `@DB@_analista`, `@DB@_administrador`;
GRANT UPDATE (enti_txt_objetocontrato) ON `@DB@`.entidade TO `@DB@_analista`, `@DB@_administrador`;
GRANT SELECT, INSERT, UPDATE ON `@DB@`.responsavel TO `@DB@_analista`, `@DB@_administrador`;
GRANT SELECT, INSERT, UPDATE ON `@DB@`.visita TO `@DB@_analista`, `@DB@_administrador`;
GRANT SELECT ON `@DB@`.versao TO `@DB@_analista`, `@DB@_administrador`;
-- The history is written by the server's triggers only, and only read by users.
GRANT SELECT ON `@DB@`.historico TO `@DB@_analista`, `@DB@_administrador`;
-- Every column of a user's row but his password.
GRANT SELECT (usua_chr_cpf, usua_var_nomeusuario, usua_var_situacao, usua_var_tipoacesso, usua_dte_ultimoacesso, usua_var_atualizasistema, usua_var_usandoversao) ON `@DB@`.usuario TO `@DB@_analista`, `@DB@_administrador`;

-- The version check before login: this account reads the version row and
-- nothing else. Its password is its name: it is no secret.
CREATE USER IF NOT EXISTS visitas_versao@'%' IDENTIFIED VIA ed25519 USING PASSWORD('visitas_versao') REQUIRE SSL;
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

-- A login records its moment and the version in use on the user's own row.
CREATE OR REPLACE PROCEDURE registrar_acesso(IN versao varchar(40)) SQL SECURITY DEFINER
BEGIN
  DECLARE cpf char(14) DEFAULT sessao_cpf();
  IF cpf IS NULL THEN
    CALL recusar('Somente a conta de um usuário registra o seu acesso.');
  END IF;
  UPDATE usuario SET usua_dte_ultimoacesso = NOW(), usua_var_usandoversao = versao
   WHERE usua_chr_cpf = cpf;
END$$

-- A visit is recorded, and every change of it saved, in the name of the
-- account that writes it; its registration moment never changes; a
-- cancellation is signed by the account that writes it, at the present moment.
CREATE OR REPLACE TRIGGER visita_autoria_inclusao BEFORE INSERT ON visita FOR EACH ROW
BEGIN
  DECLARE cpf char(14) DEFAULT sessao_cpf();
  IF cpf IS NOT NULL THEN
    IF NOT (NEW.visi_chr_cpftecnico <=> cpf) OR NOT (NEW.visi_var_nometecnico <=> (SELECT usua_var_nomeusuario FROM usuario WHERE usua_chr_cpf = cpf)) THEN
      CALL recusar('Uma visita só pode ser registrada em nome do usuário que a grava.');
    END IF;
    IF NOT carimbo_atual(NEW.visi_dte_cadastradodia) THEN
      CALL recusar('A data de cadastro da visita deve ser a do momento da gravação.');
    END IF;
    IF NEW.visi_var_canceladopor IS NOT NULL AND NOT (NEW.visi_var_canceladopor <=> (SELECT usua_var_nomeusuario FROM usuario WHERE usua_chr_cpf = cpf)) THEN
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
  IF cpf IS NOT NULL THEN
    -- Every save of a visit signs it with the user who saves it: the analyst may change,
    -- but only to the session's own user.
    IF (NOT (NEW.visi_chr_cpftecnico <=> OLD.visi_chr_cpftecnico) OR NOT (NEW.visi_var_nometecnico <=> OLD.visi_var_nometecnico))
       AND (NOT (NEW.visi_chr_cpftecnico <=> cpf) OR NOT (NEW.visi_var_nometecnico <=> (SELECT usua_var_nomeusuario FROM usuario WHERE usua_chr_cpf = cpf))) THEN
      CALL recusar('Uma visita só pode ser gravada em nome do usuário que a grava.');
    END IF;
    IF NOT (NEW.visi_dte_cadastradodia <=> OLD.visi_dte_cadastradodia) THEN
      CALL recusar('A data de cadastro de uma visita não pode ser alterada.');
    END IF;
    IF NOT (NEW.visi_dte_alteradodia <=> OLD.visi_dte_alteradodia) AND NOT carimbo_atual(NEW.visi_dte_alteradodia) THEN
      CALL recusar('A data de alteração da visita deve ser a do momento da gravação.');
    END IF;
    IF NOT (NEW.visi_var_canceladopor <=> OLD.visi_var_canceladopor) AND NOT (NEW.visi_var_canceladopor <=> (SELECT usua_var_nomeusuario FROM usuario WHERE usua_chr_cpf = cpf)) THEN
      CALL recusar('O cancelamento de uma visita só pode ser registrado em nome do usuário que o grava.');
    END IF;
    IF NOT (NEW.visi_dte_canceladodia <=> OLD.visi_dte_canceladodia) AND NOT carimbo_atual(NEW.visi_dte_canceladodia) THEN
      CALL recusar('A data de cancelamento deve ser a do momento da gravação.');
    END IF;
  END IF;
END$$

CREATE OR REPLACE TRIGGER responsavel_carimbo_inclusao BEFORE INSERT ON responsavel FOR EACH ROW
BEGIN
  IF sessao_cpf() IS NOT NULL AND NOT carimbo_atual(NEW.resp_dte_cadastradodia) THEN
    CALL recusar('A data de cadastro do solicitante deve ser a do momento da gravação.');
  END IF;
END$$

CREATE OR REPLACE TRIGGER responsavel_carimbo_alteracao BEFORE UPDATE ON responsavel FOR EACH ROW
BEGIN
  IF sessao_cpf() IS NOT NULL THEN
    IF NOT (NEW.resp_dte_cadastradodia <=> OLD.resp_dte_cadastradodia) THEN
      CALL recusar('A data de cadastro do solicitante não pode ser alterada.');
    END IF;
    IF NOT (NEW.resp_dte_alteradodia <=> OLD.resp_dte_alteradodia) AND NOT carimbo_atual(NEW.resp_dte_alteradodia) THEN
      CALL recusar('A data de alteração do solicitante deve ser a do momento da gravação.');
    END IF;
  END IF;
END$$

-- The administration of users: the administrators' role alone may call these.
-- An account is named by the CPF's eleven digits; the statements that manage
-- accounts take no parameters, so they are written here from checked values.
CREATE OR REPLACE PROCEDURE executar(texto text)
BEGIN
  PREPARE comando FROM texto;
  EXECUTE comando;
  DEALLOCATE PREPARE comando;
END$$

CREATE OR REPLACE FUNCTION conta_do_usuario(cpf char(14)) RETURNS varchar(40) CHARSET utf8mb4 DETERMINISTIC
BEGIN
  IF cpf IS NULL OR cpf NOT REGEXP '^[0-9]{3}[.][0-9]{3}[.][0-9]{3}-[0-9]{2}$' THEN
    CALL recusar('CPF inválido: use 999.999.999-99.');
  END IF;
  RETURN CONCAT('''', REPLACE(REPLACE(cpf, '.', ''), '-', ''), '''@''%''');
END$$

CREATE OR REPLACE FUNCTION papel_do_acesso(tipo varchar(50)) RETURNS varchar(200) CHARSET utf8mb4 DETERMINISTIC
BEGIN
  IF tipo = 'ADMINISTRADOR' THEN
    RETURN CONCAT('`', DATABASE(), '_administrador`');
  ELSEIF tipo = 'ANALISTA' THEN
    RETURN CONCAT('`', DATABASE(), '_analista`');
  END IF;
  CALL recusar('Tipo de acesso inválido: use ADMINISTRADOR ou ANALISTA.');
  RETURN NULL;
END$$

-- A user registered before the accounts has none until the upgrade makes it.
CREATE OR REPLACE PROCEDURE exigir_conta(cpf char(14))
BEGIN
  IF NOT EXISTS (SELECT 1 FROM mysql.user WHERE user = REPLACE(REPLACE(cpf, '.', ''), '-', '') AND host = '%') THEN
    CALL recusar('Este usuário ainda não tem conta no banco de dados: execute visitas --upgrade-database.');
  END IF;
END$$

-- Gives the account the role of the access type, as its default role, and no other.
CREATE OR REPLACE PROCEDURE conceder_acesso(cpf char(14), tipo varchar(50))
BEGIN
  DECLARE conta varchar(40) DEFAULT conta_do_usuario(cpf);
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
-- change at his first login.
CREATE OR REPLACE PROCEDURE usuario_incluir(IN cpf char(14), IN nome varchar(200), IN tipo varchar(50), IN senha varchar(200)) SQL SECURITY DEFINER
BEGIN
  DECLARE conta varchar(40) DEFAULT conta_do_usuario(cpf);
  IF TRIM(IFNULL(nome, '')) = '' THEN
    CALL recusar('Informe o nome do usuário.');
  END IF;
  IF IFNULL(senha, '') = '' THEN
    CALL recusar('Informe a senha inicial do usuário.');
  END IF;
  DO papel_do_acesso(tipo);
  IF EXISTS (SELECT 1 FROM usuario WHERE usua_chr_cpf = cpf) THEN
    CALL recusar('Já existe um usuário com este CPF.');
  END IF;
  -- The account first: its statements commit on their own, and a row without an account
  -- would be a user who cannot log in.
  CALL executar(CONCAT('CREATE OR REPLACE USER ', conta, ' IDENTIFIED VIA ed25519 USING PASSWORD(', QUOTE(senha), ') REQUIRE SSL PASSWORD EXPIRE'));
  CALL conceder_acesso(cpf, tipo);
  INSERT INTO usuario (usua_chr_cpf, usua_var_nomeusuario, usua_var_situacao, usua_var_tipoacesso, usua_var_atualizasistema)
  VALUES (cpf, TRIM(nome), 'ATIVO', tipo, 'NAO');
END$$

CREATE OR REPLACE PROCEDURE usuario_alterar(IN cpf char(14), IN nome varchar(200), IN tipo varchar(50)) SQL SECURITY DEFINER
BEGIN
  IF TRIM(IFNULL(nome, '')) = '' THEN
    CALL recusar('Informe o nome do usuário.');
  END IF;
  DO papel_do_acesso(tipo);
  IF NOT EXISTS (SELECT 1 FROM usuario WHERE usua_chr_cpf = cpf) THEN
    CALL recusar('Usuário não encontrado.');
  END IF;
  CALL exigir_conta(cpf);
  UPDATE usuario SET usua_var_nomeusuario = TRIM(nome), usua_var_tipoacesso = tipo WHERE usua_chr_cpf = cpf;
  CALL conceder_acesso(cpf, tipo);
END$$

-- Deactivating a user locks his account; reactivating unlocks it.
CREATE OR REPLACE PROCEDURE usuario_situacao(IN cpf char(14), IN ativo boolean) SQL SECURITY DEFINER
BEGIN
  DECLARE conta varchar(40) DEFAULT conta_do_usuario(cpf);
  IF NOT EXISTS (SELECT 1 FROM usuario WHERE usua_chr_cpf = cpf) THEN
    CALL recusar('Usuário não encontrado.');
  END IF;
  CALL exigir_conta(cpf);
  IF cpf = sessao_cpf() AND NOT ativo THEN
    CALL recusar('Um usuário não pode desativar a si mesmo.');
  END IF;
  UPDATE usuario SET usua_var_situacao = IF(ativo, 'ATIVO', 'INATIVO') WHERE usua_chr_cpf = cpf;
  CALL executar(CONCAT('ALTER USER ', conta, IF(ativo, ' ACCOUNT UNLOCK', ' ACCOUNT LOCK')));
END$$

-- A new initial password, to be changed at the user's next login.
CREATE OR REPLACE PROCEDURE usuario_redefinir_senha(IN cpf char(14), IN senha varchar(200)) SQL SECURITY DEFINER
BEGIN
  DECLARE conta varchar(40) DEFAULT conta_do_usuario(cpf);
  IF IFNULL(senha, '') = '' THEN
    CALL recusar('Informe a senha inicial do usuário.');
  END IF;
  IF NOT EXISTS (SELECT 1 FROM usuario WHERE usua_chr_cpf = cpf) THEN
    CALL recusar('Usuário não encontrado.');
  END IF;
  CALL exigir_conta(cpf);
  CALL executar(CONCAT('ALTER USER ', conta, ' IDENTIFIED VIA ed25519 USING PASSWORD(', QUOTE(senha), ') PASSWORD EXPIRE'));
END$$
DELIMITER ;

GRANT EXECUTE ON PROCEDURE `@DB@`.registrar_acesso TO `@DB@_analista`, `@DB@_administrador`;
GRANT EXECUTE ON PROCEDURE `@DB@`.usuario_incluir TO `@DB@_administrador`;
GRANT EXECUTE ON PROCEDURE `@DB@`.usuario_alterar TO `@DB@_administrador`;
GRANT EXECUTE ON PROCEDURE `@DB@`.usuario_situacao TO `@DB@_administrador`;
GRANT EXECUTE ON PROCEDURE `@DB@`.usuario_redefinir_senha TO `@DB@_administrador`;
