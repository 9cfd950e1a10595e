-- Visitas: the history of every record (MariaDB 10.11 / MySQL), loaded after schema.sql.
--
-- The server writes it: after every insert and update of visita, responsavel and
-- entidade, one row per column that changed (on an insert, per column that holds a
-- value), whatever client or statement made the change. Nobody changes or removes a
-- history row: the triggers on historico refuse it, whatever the account's privileges.
--
-- The author: a user's own account is named after the database and the eleven digits of his
-- CPF ("visitas_11122233344"; the CPF is kept formatted, "999.999.999-99"); any other account
-- is the shared one of the older installations, whose client names the user in the session
-- variable @visitas_usuario at login, or the database administrator's. The row says which.
--
-- The file may run again on the same database: it replaces the triggers and keeps
-- the table and its rows. Trigger bodies sit between DELIMITER lines, as the mariadb
-- client reads them.

CREATE TABLE IF NOT EXISTS historico (
  hist_int_id bigint NOT NULL AUTO_INCREMENT,
  hist_var_tabela varchar(20) NOT NULL,
  hist_int_registro int NOT NULL,
  hist_var_operacao varchar(10) NOT NULL,
  hist_var_coluna varchar(64) NOT NULL,
  hist_txt_anterior text,
  hist_txt_novo text,
  hist_var_usuario varchar(80),
  hist_var_conta varchar(160) NOT NULL,
  hist_var_modo varchar(20) NOT NULL,
  hist_dte_registro datetime NOT NULL,
  PRIMARY KEY (hist_int_id),
  KEY historico_registro (hist_var_tabela, hist_int_registro)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

DELIMITER $$
-- The CPF ("999.999.999-99") of the session's account when it is a user's own account of
-- this database (named by the database and the CPF's eleven digits); NULL for any other.
-- Inside a routine or trigger DATABASE() is the routine's own database, so an account of
-- another database on the same server is never taken for a user of this one.
CREATE OR REPLACE FUNCTION sessao_cpf() RETURNS char(14) CHARSET utf8mb4 DETERMINISTIC
BEGIN
  DECLARE conta varchar(128) DEFAULT SUBSTRING_INDEX(USER(), '@', 1);
  DECLARE prefixo varchar(80) DEFAULT CONCAT(DATABASE(), '_');
  IF LEFT(conta, CHAR_LENGTH(prefixo)) <> BINARY prefixo THEN
    RETURN NULL;
  END IF;
  SET conta = SUBSTR(conta, CHAR_LENGTH(prefixo) + 1);
  IF conta NOT REGEXP '^[0-9]{11}$' THEN
    RETURN NULL;
  END IF;
  RETURN CONCAT(SUBSTR(conta, 1, 3), '.', SUBSTR(conta, 4, 3), '.', SUBSTR(conta, 7, 3), '-', SUBSTR(conta, 10, 2));
END$$

-- One history row for the session's author: his own account, or the user the
-- shared account's client named.
CREATE OR REPLACE PROCEDURE historico_registrar(tabela varchar(20), registro int, operacao varchar(10), coluna varchar(64), anterior text, novo text)
BEGIN
  DECLARE cpf char(14) DEFAULT sessao_cpf();
  INSERT INTO historico (hist_var_tabela, hist_int_registro, hist_var_operacao, hist_var_coluna, hist_txt_anterior, hist_txt_novo, hist_var_usuario, hist_var_conta, hist_var_modo, hist_dte_registro)
  VALUES (tabela, registro, operacao, coluna, anterior, novo,
          IFNULL(cpf, LEFT(COALESCE(@visitas_usuario, SUBSTRING_INDEX(USER(), '@', 1)), 80)),
          USER(), IF(cpf IS NULL, 'COMPARTILHADA', 'PROPRIA'), NOW());
END$$
DELIMITER ;

DROP TRIGGER IF EXISTS historico_sem_alteracao;
DROP TRIGGER IF EXISTS historico_sem_exclusao;

DELIMITER $$
CREATE TRIGGER historico_sem_alteracao BEFORE UPDATE ON historico FOR EACH ROW
BEGIN
  SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'O histórico não pode ser alterado.';
END$$

CREATE TRIGGER historico_sem_exclusao BEFORE DELETE ON historico FOR EACH ROW
BEGIN
  SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'O histórico não pode ser excluído.';
END$$
DELIMITER ;

DROP TRIGGER IF EXISTS entidade_historico_inclusao;

DELIMITER $$
CREATE TRIGGER entidade_historico_inclusao AFTER INSERT ON entidade FOR EACH ROW
BEGIN
  IF NEW.enti_int_id IS NOT NULL THEN
    CALL historico_registrar('entidade', NEW.enti_int_id, 'INCLUSAO', 'enti_int_id', NULL, CAST(NEW.enti_int_id AS CHAR));
  END IF;
  IF NEW.enti_var_numentidade IS NOT NULL THEN
    CALL historico_registrar('entidade', NEW.enti_int_id, 'INCLUSAO', 'enti_var_numentidade', NULL, CAST(NEW.enti_var_numentidade AS CHAR));
  END IF;
  IF NEW.enti_var_nomeentidade IS NOT NULL THEN
    CALL historico_registrar('entidade', NEW.enti_int_id, 'INCLUSAO', 'enti_var_nomeentidade', NULL, CAST(NEW.enti_var_nomeentidade AS CHAR));
  END IF;
  IF NEW.usua_var_cidadeentidade IS NOT NULL THEN
    CALL historico_registrar('entidade', NEW.enti_int_id, 'INCLUSAO', 'usua_var_cidadeentidade', NULL, CAST(NEW.usua_var_cidadeentidade AS CHAR));
  END IF;
  IF NEW.enti_var_local IS NOT NULL THEN
    CALL historico_registrar('entidade', NEW.enti_int_id, 'INCLUSAO', 'enti_var_local', NULL, CAST(NEW.enti_var_local AS CHAR));
  END IF;
  IF NEW.enti_var_status IS NOT NULL THEN
    CALL historico_registrar('entidade', NEW.enti_int_id, 'INCLUSAO', 'enti_var_status', NULL, CAST(NEW.enti_var_status AS CHAR));
  END IF;
  IF NEW.enti_var_analista IS NOT NULL THEN
    CALL historico_registrar('entidade', NEW.enti_int_id, 'INCLUSAO', 'enti_var_analista', NULL, CAST(NEW.enti_var_analista AS CHAR));
  END IF;
  IF NEW.enti_chr_cpfanalista IS NOT NULL THEN
    CALL historico_registrar('entidade', NEW.enti_int_id, 'INCLUSAO', 'enti_chr_cpfanalista', NULL, CAST(NEW.enti_chr_cpfanalista AS CHAR));
  END IF;
  IF NEW.enti_txt_objetocontrato IS NOT NULL THEN
    CALL historico_registrar('entidade', NEW.enti_int_id, 'INCLUSAO', 'enti_txt_objetocontrato', NULL, CAST(NEW.enti_txt_objetocontrato AS CHAR));
  END IF;
END$$
DELIMITER ;

DROP TRIGGER IF EXISTS entidade_historico_alteracao;

DELIMITER $$
CREATE TRIGGER entidade_historico_alteracao AFTER UPDATE ON entidade FOR EACH ROW
BEGIN
  IF NOT (OLD.enti_int_id <=> NEW.enti_int_id) THEN
    CALL historico_registrar('entidade', NEW.enti_int_id, 'ALTERACAO', 'enti_int_id', CAST(OLD.enti_int_id AS CHAR), CAST(NEW.enti_int_id AS CHAR));
  END IF;
  IF NOT (OLD.enti_var_numentidade <=> NEW.enti_var_numentidade) THEN
    CALL historico_registrar('entidade', NEW.enti_int_id, 'ALTERACAO', 'enti_var_numentidade', CAST(OLD.enti_var_numentidade AS CHAR), CAST(NEW.enti_var_numentidade AS CHAR));
  END IF;
  IF NOT (OLD.enti_var_nomeentidade <=> NEW.enti_var_nomeentidade) THEN
    CALL historico_registrar('entidade', NEW.enti_int_id, 'ALTERACAO', 'enti_var_nomeentidade', CAST(OLD.enti_var_nomeentidade AS CHAR), CAST(NEW.enti_var_nomeentidade AS CHAR));
  END IF;
  IF NOT (OLD.usua_var_cidadeentidade <=> NEW.usua_var_cidadeentidade) THEN
    CALL historico_registrar('entidade', NEW.enti_int_id, 'ALTERACAO', 'usua_var_cidadeentidade', CAST(OLD.usua_var_cidadeentidade AS CHAR), CAST(NEW.usua_var_cidadeentidade AS CHAR));
  END IF;
  IF NOT (OLD.enti_var_local <=> NEW.enti_var_local) THEN
    CALL historico_registrar('entidade', NEW.enti_int_id, 'ALTERACAO', 'enti_var_local', CAST(OLD.enti_var_local AS CHAR), CAST(NEW.enti_var_local AS CHAR));
  END IF;
  IF NOT (OLD.enti_var_status <=> NEW.enti_var_status) THEN
    CALL historico_registrar('entidade', NEW.enti_int_id, 'ALTERACAO', 'enti_var_status', CAST(OLD.enti_var_status AS CHAR), CAST(NEW.enti_var_status AS CHAR));
  END IF;
  IF NOT (OLD.enti_var_analista <=> NEW.enti_var_analista) THEN
    CALL historico_registrar('entidade', NEW.enti_int_id, 'ALTERACAO', 'enti_var_analista', CAST(OLD.enti_var_analista AS CHAR), CAST(NEW.enti_var_analista AS CHAR));
  END IF;
  IF NOT (OLD.enti_chr_cpfanalista <=> NEW.enti_chr_cpfanalista) THEN
    CALL historico_registrar('entidade', NEW.enti_int_id, 'ALTERACAO', 'enti_chr_cpfanalista', CAST(OLD.enti_chr_cpfanalista AS CHAR), CAST(NEW.enti_chr_cpfanalista AS CHAR));
  END IF;
  IF NOT (OLD.enti_txt_objetocontrato <=> NEW.enti_txt_objetocontrato) THEN
    CALL historico_registrar('entidade', NEW.enti_int_id, 'ALTERACAO', 'enti_txt_objetocontrato', CAST(OLD.enti_txt_objetocontrato AS CHAR), CAST(NEW.enti_txt_objetocontrato AS CHAR));
  END IF;
END$$
DELIMITER ;

DROP TRIGGER IF EXISTS responsavel_historico_inclusao;

DELIMITER $$
CREATE TRIGGER responsavel_historico_inclusao AFTER INSERT ON responsavel FOR EACH ROW
BEGIN
  IF NEW.resp_int_id IS NOT NULL THEN
    CALL historico_registrar('responsavel', NEW.resp_int_id, 'INCLUSAO', 'resp_int_id', NULL, CAST(NEW.resp_int_id AS CHAR));
  END IF;
  IF NEW.enti_int_id IS NOT NULL THEN
    CALL historico_registrar('responsavel', NEW.resp_int_id, 'INCLUSAO', 'enti_int_id', NULL, CAST(NEW.enti_int_id AS CHAR));
  END IF;
  IF NEW.resp_var_responsavel IS NOT NULL THEN
    CALL historico_registrar('responsavel', NEW.resp_int_id, 'INCLUSAO', 'resp_var_responsavel', NULL, CAST(NEW.resp_var_responsavel AS CHAR));
  END IF;
  IF NEW.resp_chr_cpf IS NOT NULL THEN
    CALL historico_registrar('responsavel', NEW.resp_int_id, 'INCLUSAO', 'resp_chr_cpf', NULL, CAST(NEW.resp_chr_cpf AS CHAR));
  END IF;
  IF NEW.resp_var_vinculo IS NOT NULL THEN
    CALL historico_registrar('responsavel', NEW.resp_int_id, 'INCLUSAO', 'resp_var_vinculo', NULL, CAST(NEW.resp_var_vinculo AS CHAR));
  END IF;
  IF NEW.resp_var_status IS NOT NULL THEN
    CALL historico_registrar('responsavel', NEW.resp_int_id, 'INCLUSAO', 'resp_var_status', NULL, CAST(NEW.resp_var_status AS CHAR));
  END IF;
  IF NEW.resp_var_nomeentidade IS NOT NULL THEN
    CALL historico_registrar('responsavel', NEW.resp_int_id, 'INCLUSAO', 'resp_var_nomeentidade', NULL, CAST(NEW.resp_var_nomeentidade AS CHAR));
  END IF;
  IF NEW.resp_var_numentidade IS NOT NULL THEN
    CALL historico_registrar('responsavel', NEW.resp_int_id, 'INCLUSAO', 'resp_var_numentidade', NULL, CAST(NEW.resp_var_numentidade AS CHAR));
  END IF;
  IF NEW.resp_dte_cadastradodia IS NOT NULL THEN
    CALL historico_registrar('responsavel', NEW.resp_int_id, 'INCLUSAO', 'resp_dte_cadastradodia', NULL, CAST(NEW.resp_dte_cadastradodia AS CHAR));
  END IF;
  IF NEW.resp_dte_alteradodia IS NOT NULL THEN
    CALL historico_registrar('responsavel', NEW.resp_int_id, 'INCLUSAO', 'resp_dte_alteradodia', NULL, CAST(NEW.resp_dte_alteradodia AS CHAR));
  END IF;
END$$
DELIMITER ;

DROP TRIGGER IF EXISTS responsavel_historico_alteracao;

DELIMITER $$
CREATE TRIGGER responsavel_historico_alteracao AFTER UPDATE ON responsavel FOR EACH ROW
BEGIN
  IF NOT (OLD.resp_int_id <=> NEW.resp_int_id) THEN
    CALL historico_registrar('responsavel', NEW.resp_int_id, 'ALTERACAO', 'resp_int_id', CAST(OLD.resp_int_id AS CHAR), CAST(NEW.resp_int_id AS CHAR));
  END IF;
  IF NOT (OLD.enti_int_id <=> NEW.enti_int_id) THEN
    CALL historico_registrar('responsavel', NEW.resp_int_id, 'ALTERACAO', 'enti_int_id', CAST(OLD.enti_int_id AS CHAR), CAST(NEW.enti_int_id AS CHAR));
  END IF;
  IF NOT (OLD.resp_var_responsavel <=> NEW.resp_var_responsavel) THEN
    CALL historico_registrar('responsavel', NEW.resp_int_id, 'ALTERACAO', 'resp_var_responsavel', CAST(OLD.resp_var_responsavel AS CHAR), CAST(NEW.resp_var_responsavel AS CHAR));
  END IF;
  IF NOT (OLD.resp_chr_cpf <=> NEW.resp_chr_cpf) THEN
    CALL historico_registrar('responsavel', NEW.resp_int_id, 'ALTERACAO', 'resp_chr_cpf', CAST(OLD.resp_chr_cpf AS CHAR), CAST(NEW.resp_chr_cpf AS CHAR));
  END IF;
  IF NOT (OLD.resp_var_vinculo <=> NEW.resp_var_vinculo) THEN
    CALL historico_registrar('responsavel', NEW.resp_int_id, 'ALTERACAO', 'resp_var_vinculo', CAST(OLD.resp_var_vinculo AS CHAR), CAST(NEW.resp_var_vinculo AS CHAR));
  END IF;
  IF NOT (OLD.resp_var_status <=> NEW.resp_var_status) THEN
    CALL historico_registrar('responsavel', NEW.resp_int_id, 'ALTERACAO', 'resp_var_status', CAST(OLD.resp_var_status AS CHAR), CAST(NEW.resp_var_status AS CHAR));
  END IF;
  IF NOT (OLD.resp_var_nomeentidade <=> NEW.resp_var_nomeentidade) THEN
    CALL historico_registrar('responsavel', NEW.resp_int_id, 'ALTERACAO', 'resp_var_nomeentidade', CAST(OLD.resp_var_nomeentidade AS CHAR), CAST(NEW.resp_var_nomeentidade AS CHAR));
  END IF;
  IF NOT (OLD.resp_var_numentidade <=> NEW.resp_var_numentidade) THEN
    CALL historico_registrar('responsavel', NEW.resp_int_id, 'ALTERACAO', 'resp_var_numentidade', CAST(OLD.resp_var_numentidade AS CHAR), CAST(NEW.resp_var_numentidade AS CHAR));
  END IF;
  IF NOT (OLD.resp_dte_cadastradodia <=> NEW.resp_dte_cadastradodia) THEN
    CALL historico_registrar('responsavel', NEW.resp_int_id, 'ALTERACAO', 'resp_dte_cadastradodia', CAST(OLD.resp_dte_cadastradodia AS CHAR), CAST(NEW.resp_dte_cadastradodia AS CHAR));
  END IF;
  IF NOT (OLD.resp_dte_alteradodia <=> NEW.resp_dte_alteradodia) THEN
    CALL historico_registrar('responsavel', NEW.resp_int_id, 'ALTERACAO', 'resp_dte_alteradodia', CAST(OLD.resp_dte_alteradodia AS CHAR), CAST(NEW.resp_dte_alteradodia AS CHAR));
  END IF;
END$$
DELIMITER ;

DROP TRIGGER IF EXISTS visita_historico_inclusao;

DELIMITER $$
CREATE TRIGGER visita_historico_inclusao AFTER INSERT ON visita FOR EACH ROW
BEGIN
  IF NEW.visi_int_id IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'visi_int_id', NULL, CAST(NEW.visi_int_id AS CHAR));
  END IF;
  IF NEW.enti_int_id IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'enti_int_id', NULL, CAST(NEW.enti_int_id AS CHAR));
  END IF;
  IF NEW.visi_dte_datavisita IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'visi_dte_datavisita', NULL, CAST(NEW.visi_dte_datavisita AS CHAR));
  END IF;
  IF NEW.visi_txt_tarefasrealizadas IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'visi_txt_tarefasrealizadas', NULL, CAST(NEW.visi_txt_tarefasrealizadas AS CHAR));
  END IF;
  IF NEW.visi_var_assinatura IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'visi_var_assinatura', NULL, CAST(NEW.visi_var_assinatura AS CHAR));
  END IF;
  IF NEW.enti_var_numentidade IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'enti_var_numentidade', NULL, CAST(NEW.enti_var_numentidade AS CHAR));
  END IF;
  IF NEW.visi_var_nomeentidade IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'visi_var_nomeentidade', NULL, CAST(NEW.visi_var_nomeentidade AS CHAR));
  END IF;
  IF NEW.visi_var_local IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'visi_var_local', NULL, CAST(NEW.visi_var_local AS CHAR));
  END IF;
  IF NEW.visi_var_nometecnico IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'visi_var_nometecnico', NULL, CAST(NEW.visi_var_nometecnico AS CHAR));
  END IF;
  IF NEW.visi_chr_cpftecnico IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'visi_chr_cpftecnico', NULL, CAST(NEW.visi_chr_cpftecnico AS CHAR));
  END IF;
  IF NEW.visi_dte_cadastradodia IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'visi_dte_cadastradodia', NULL, CAST(NEW.visi_dte_cadastradodia AS CHAR));
  END IF;
  IF NEW.visi_dte_alteradodia IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'visi_dte_alteradodia', NULL, CAST(NEW.visi_dte_alteradodia AS CHAR));
  END IF;
  IF NEW.visi_chr_cpfanalista IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'visi_chr_cpfanalista', NULL, CAST(NEW.visi_chr_cpfanalista AS CHAR));
  END IF;
  IF NEW.visi_var_status IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'visi_var_status', NULL, CAST(NEW.visi_var_status AS CHAR));
  END IF;
  IF NEW.visi_var_motivocancelamento IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'visi_var_motivocancelamento', NULL, CAST(NEW.visi_var_motivocancelamento AS CHAR));
  END IF;
  IF NEW.visi_dte_canceladodia IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'visi_dte_canceladodia', NULL, CAST(NEW.visi_dte_canceladodia AS CHAR));
  END IF;
  IF NEW.visi_var_canceladopor IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'visi_var_canceladopor', NULL, CAST(NEW.visi_var_canceladopor AS CHAR));
  END IF;
  IF NEW.resp_int_id IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'resp_int_id', NULL, CAST(NEW.resp_int_id AS CHAR));
  END IF;
  IF NEW.visi_var_vinculosolicitante IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'visi_var_vinculosolicitante', NULL, CAST(NEW.visi_var_vinculosolicitante AS CHAR));
  END IF;
  IF NEW.visi_var_diasemana IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'visi_var_diasemana', NULL, CAST(NEW.visi_var_diasemana AS CHAR));
  END IF;
  IF NEW.visi_txt_objetocontrato IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'visi_txt_objetocontrato', NULL, CAST(NEW.visi_txt_objetocontrato AS CHAR));
  END IF;
END$$
DELIMITER ;

DROP TRIGGER IF EXISTS visita_historico_alteracao;

DELIMITER $$
CREATE TRIGGER visita_historico_alteracao AFTER UPDATE ON visita FOR EACH ROW
BEGIN
  IF NOT (OLD.visi_int_id <=> NEW.visi_int_id) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'visi_int_id', CAST(OLD.visi_int_id AS CHAR), CAST(NEW.visi_int_id AS CHAR));
  END IF;
  IF NOT (OLD.enti_int_id <=> NEW.enti_int_id) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'enti_int_id', CAST(OLD.enti_int_id AS CHAR), CAST(NEW.enti_int_id AS CHAR));
  END IF;
  IF NOT (OLD.visi_dte_datavisita <=> NEW.visi_dte_datavisita) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'visi_dte_datavisita', CAST(OLD.visi_dte_datavisita AS CHAR), CAST(NEW.visi_dte_datavisita AS CHAR));
  END IF;
  IF NOT (OLD.visi_txt_tarefasrealizadas <=> NEW.visi_txt_tarefasrealizadas) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'visi_txt_tarefasrealizadas', CAST(OLD.visi_txt_tarefasrealizadas AS CHAR), CAST(NEW.visi_txt_tarefasrealizadas AS CHAR));
  END IF;
  IF NOT (OLD.visi_var_assinatura <=> NEW.visi_var_assinatura) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'visi_var_assinatura', CAST(OLD.visi_var_assinatura AS CHAR), CAST(NEW.visi_var_assinatura AS CHAR));
  END IF;
  IF NOT (OLD.enti_var_numentidade <=> NEW.enti_var_numentidade) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'enti_var_numentidade', CAST(OLD.enti_var_numentidade AS CHAR), CAST(NEW.enti_var_numentidade AS CHAR));
  END IF;
  IF NOT (OLD.visi_var_nomeentidade <=> NEW.visi_var_nomeentidade) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'visi_var_nomeentidade', CAST(OLD.visi_var_nomeentidade AS CHAR), CAST(NEW.visi_var_nomeentidade AS CHAR));
  END IF;
  IF NOT (OLD.visi_var_local <=> NEW.visi_var_local) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'visi_var_local', CAST(OLD.visi_var_local AS CHAR), CAST(NEW.visi_var_local AS CHAR));
  END IF;
  IF NOT (OLD.visi_var_nometecnico <=> NEW.visi_var_nometecnico) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'visi_var_nometecnico', CAST(OLD.visi_var_nometecnico AS CHAR), CAST(NEW.visi_var_nometecnico AS CHAR));
  END IF;
  IF NOT (OLD.visi_chr_cpftecnico <=> NEW.visi_chr_cpftecnico) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'visi_chr_cpftecnico', CAST(OLD.visi_chr_cpftecnico AS CHAR), CAST(NEW.visi_chr_cpftecnico AS CHAR));
  END IF;
  IF NOT (OLD.visi_dte_cadastradodia <=> NEW.visi_dte_cadastradodia) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'visi_dte_cadastradodia', CAST(OLD.visi_dte_cadastradodia AS CHAR), CAST(NEW.visi_dte_cadastradodia AS CHAR));
  END IF;
  IF NOT (OLD.visi_dte_alteradodia <=> NEW.visi_dte_alteradodia) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'visi_dte_alteradodia', CAST(OLD.visi_dte_alteradodia AS CHAR), CAST(NEW.visi_dte_alteradodia AS CHAR));
  END IF;
  IF NOT (OLD.visi_chr_cpfanalista <=> NEW.visi_chr_cpfanalista) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'visi_chr_cpfanalista', CAST(OLD.visi_chr_cpfanalista AS CHAR), CAST(NEW.visi_chr_cpfanalista AS CHAR));
  END IF;
  IF NOT (OLD.visi_var_status <=> NEW.visi_var_status) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'visi_var_status', CAST(OLD.visi_var_status AS CHAR), CAST(NEW.visi_var_status AS CHAR));
  END IF;
  IF NOT (OLD.visi_var_motivocancelamento <=> NEW.visi_var_motivocancelamento) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'visi_var_motivocancelamento', CAST(OLD.visi_var_motivocancelamento AS CHAR), CAST(NEW.visi_var_motivocancelamento AS CHAR));
  END IF;
  IF NOT (OLD.visi_dte_canceladodia <=> NEW.visi_dte_canceladodia) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'visi_dte_canceladodia', CAST(OLD.visi_dte_canceladodia AS CHAR), CAST(NEW.visi_dte_canceladodia AS CHAR));
  END IF;
  IF NOT (OLD.visi_var_canceladopor <=> NEW.visi_var_canceladopor) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'visi_var_canceladopor', CAST(OLD.visi_var_canceladopor AS CHAR), CAST(NEW.visi_var_canceladopor AS CHAR));
  END IF;
  IF NOT (OLD.resp_int_id <=> NEW.resp_int_id) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'resp_int_id', CAST(OLD.resp_int_id AS CHAR), CAST(NEW.resp_int_id AS CHAR));
  END IF;
  IF NOT (OLD.visi_var_vinculosolicitante <=> NEW.visi_var_vinculosolicitante) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'visi_var_vinculosolicitante', CAST(OLD.visi_var_vinculosolicitante AS CHAR), CAST(NEW.visi_var_vinculosolicitante AS CHAR));
  END IF;
  IF NOT (OLD.visi_var_diasemana <=> NEW.visi_var_diasemana) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'visi_var_diasemana', CAST(OLD.visi_var_diasemana AS CHAR), CAST(NEW.visi_var_diasemana AS CHAR));
  END IF;
  IF NOT (OLD.visi_txt_objetocontrato <=> NEW.visi_txt_objetocontrato) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'visi_txt_objetocontrato', CAST(OLD.visi_txt_objetocontrato AS CHAR), CAST(NEW.visi_txt_objetocontrato AS CHAR));
  END IF;
END$$
DELIMITER ;

-- A visit's attachments are part of its history: attaching a file, removing it and marking or
-- unmarking it as the visit's signed sheet are rows of the visit (the columns "anexo" and
-- "anexo_folhaassinada", which the table does not have), naming the file by its number, name,
-- type, size and SHA-256.
DELIMITER $$
CREATE OR REPLACE FUNCTION anexo_descricao(id int, nome varchar(255), tipo varchar(40), tamanho int, sha256 char(64)) RETURNS text CHARSET utf8mb4 DETERMINISTIC
BEGIN
  RETURN CONCAT('Nº ', id, ': ', nome, ' (', tipo, ', ', tamanho, ' bytes, SHA-256 ', sha256, ')');
END$$
DELIMITER ;

DROP TRIGGER IF EXISTS visita_anexo_historico_inclusao;

DELIMITER $$
CREATE TRIGGER visita_anexo_historico_inclusao AFTER INSERT ON visita_anexo FOR EACH ROW
BEGIN
  IF NEW.anex_chr_sha256 IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'anexo', NULL,
                             anexo_descricao(NEW.anex_int_id, NEW.anex_var_nome, NEW.anex_var_tipo, NEW.anex_int_tamanho, NEW.anex_chr_sha256));
  END IF;
  IF NEW.anex_bol_folhaassinada THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'anexo_folhaassinada', NULL, NEW.anex_var_nome);
  END IF;
END$$
DELIMITER ;

DROP TRIGGER IF EXISTS visita_anexo_historico_alteracao;

DELIMITER $$
CREATE TRIGGER visita_anexo_historico_alteracao AFTER UPDATE ON visita_anexo FOR EACH ROW
BEGIN
  -- The file is attached when its content is whole: its SHA-256 written.
  IF OLD.anex_chr_sha256 IS NULL AND NEW.anex_chr_sha256 IS NOT NULL THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'INCLUSAO', 'anexo', NULL,
                             anexo_descricao(NEW.anex_int_id, NEW.anex_var_nome, NEW.anex_var_tipo, NEW.anex_int_tamanho, NEW.anex_chr_sha256));
  END IF;
  IF NOT (OLD.anex_bol_folhaassinada <=> NEW.anex_bol_folhaassinada) THEN
    CALL historico_registrar('visita', NEW.visi_int_id, 'ALTERACAO', 'anexo_folhaassinada',
                             IF(OLD.anex_bol_folhaassinada, OLD.anex_var_nome, NULL),
                             IF(NEW.anex_bol_folhaassinada, NEW.anex_var_nome, NULL));
  END IF;
END$$
DELIMITER ;

DROP TRIGGER IF EXISTS visita_anexo_historico_exclusao;

DELIMITER $$
CREATE TRIGGER visita_anexo_historico_exclusao AFTER DELETE ON visita_anexo FOR EACH ROW
BEGIN
  CALL historico_registrar('visita', OLD.visi_int_id, 'EXCLUSAO', 'anexo',
                           anexo_descricao(OLD.anex_int_id, OLD.anex_var_nome, OLD.anex_var_tipo, OLD.anex_int_tamanho, OLD.anex_chr_sha256), NULL);
END$$
DELIMITER ;
