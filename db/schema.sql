-- Visitas: database schema (MariaDB 10.11 / MySQL).
--
-- Every table uses utf8mb4 with a case- and accent-insensitive collation, so
-- that searches and password checks ignore letter case and names keep their
-- Portuguese letters.
--
-- Keys of requesters and visits are assigned by the client (highest plus one),
-- hence no AUTO_INCREMENT. References between tables are kept by value and are
-- not declared as foreign keys.
--
-- This file is the current schema in one piece, for new databases: what the numbered
-- migrations of db/migrations give, applied in order to an empty database, with the
-- versions it holds recorded in esquema_versao (a test compares the two). A change of the
-- schema is a new migration, written here too, with its row below.
--
-- Loaders split this file on a semicolon at the end of a line: keep one
-- statement per block and no semicolons inside comments.

-- Users: maintained outside the client, identified by CPF.
CREATE TABLE usuario (
  usua_chr_cpf char(14),
  usua_var_nomeusuario varchar(200),
  usua_var_senha varchar(200),
  usua_var_situacao varchar(20),
  usua_var_tipoacesso varchar(50),
  usua_dte_ultimoacesso datetime,
  usua_var_atualizasistema varchar(40),
  usua_var_usandoversao varchar(40),
  UNIQUE KEY usuario_cpf (usua_chr_cpf)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Client entities (public bodies): maintained outside the client.
-- The name always begins with the entity number written with five digits.
CREATE TABLE entidade (
  enti_int_id int NOT NULL,
  enti_var_numentidade varchar(20),
  enti_var_nomeentidade varchar(120),
  usua_var_cidadeentidade varchar(120),
  enti_var_local varchar(80),
  enti_var_status varchar(20),
  enti_var_analista varchar(200),
  enti_chr_cpfanalista char(14),
  enti_txt_objetocontrato text,
  PRIMARY KEY (enti_int_id),
  KEY entidade_status_local (enti_var_status, enti_var_local)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Requesters of an entity ("SOLICITANTE" on the screens).
CREATE TABLE responsavel (
  resp_int_id int NOT NULL,
  enti_int_id int NOT NULL,
  resp_var_responsavel varchar(200),
  resp_chr_cpf char(14),
  resp_var_vinculo varchar(80),
  resp_var_status varchar(20),
  resp_var_nomeentidade varchar(200),
  resp_var_numentidade varchar(20),
  resp_dte_cadastradodia datetime,
  resp_dte_alteradodia datetime,
  PRIMARY KEY (resp_int_id),
  KEY responsavel_status_entidade (resp_var_status, enti_int_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Technical visits. Entity and requester columns are copies taken when the
-- visit is saved and are never brought up to date afterwards. The requester's
-- name visi_var_assinatura is as wide as resp_var_responsavel.
CREATE TABLE visita (
  visi_int_id int NOT NULL,
  enti_int_id int NOT NULL,
  visi_dte_datavisita date,
  visi_txt_tarefasrealizadas text,
  visi_var_assinatura varchar(200),
  enti_var_numentidade varchar(10),
  visi_var_nomeentidade varchar(200),
  visi_var_local varchar(80),
  visi_var_nometecnico varchar(180),
  visi_chr_cpftecnico char(14),
  visi_dte_cadastradodia datetime,
  visi_dte_alteradodia datetime,
  visi_chr_cpfanalista char(14),
  visi_var_status varchar(20),
  visi_var_motivocancelamento varchar(220),
  visi_dte_canceladodia datetime,
  visi_var_canceladopor varchar(200),
  resp_int_id int,
  visi_var_vinculosolicitante varchar(200),
  visi_var_diasemana varchar(120),
  visi_txt_objetocontrato text,
  PRIMARY KEY (visi_int_id),
  -- the status lists and the visits panel, for every analyst and for one
  KEY visita_status_data_entidade (visi_var_status, visi_dte_datavisita, enti_int_id),
  KEY visita_status_data_analista (visi_var_status, visi_dte_datavisita, visi_chr_cpftecnico),
  KEY visita_analista_status_data (visi_chr_cpftecnico, visi_var_status, visi_dte_datavisita, enti_int_id),
  -- finds, at each login, the few visits still without their weekday
  KEY visita_diasemana (visi_var_diasemana),
  -- the search by the words of the visits' texts
  FULLTEXT KEY visita_textos (visi_var_local, visi_txt_tarefasrealizadas, visi_txt_objetocontrato)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- A visit's attachments (the signed visit sheet scanned or photographed, or another
-- document): a header per file, which the lists read, and the content apart, in numbered parts
-- each small enough for one packet to the server. The key is the server's own (AUTO_INCREMENT):
-- no screen shows or types it. The SHA-256 is written once the whole content is stored, in the
-- same transaction: a header without it is a file still being sent. The signed sheet is the one
-- marked in anex_bol_folhaassinada.
CREATE TABLE visita_anexo (
  anex_int_id int NOT NULL AUTO_INCREMENT,
  visi_int_id int NOT NULL,
  anex_var_nome varchar(255) NOT NULL,
  anex_var_tipo varchar(40) NOT NULL,
  anex_int_tamanho int NOT NULL,
  anex_chr_sha256 char(64),
  anex_bol_folhaassinada tinyint(1) NOT NULL DEFAULT 0,
  anex_chr_cpf char(14),
  anex_dte_anexadodia datetime NOT NULL,
  PRIMARY KEY (anex_int_id),
  -- a visit's attachments, and whether it has its signed sheet (the visit list)
  KEY visita_anexo_visita_folha (visi_int_id, anex_bol_folhaassinada)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- An attachment's content, part by part in order; anpa_int_tamanho is the part's length in
-- bytes, so that the parts' sizes add up without reading them.
CREATE TABLE visita_anexo_parte (
  anex_int_id int NOT NULL,
  anpa_int_sequencia int NOT NULL,
  anpa_int_tamanho int NOT NULL DEFAULT 0,
  anpa_blo_conteudo longblob NOT NULL,
  PRIMARY KEY (anex_int_id, anpa_int_sequencia)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- The released version of the client: exactly one row, read at every login.
CREATE TABLE versao (
  vers_dte_dataatualizacao date,
  vers_var_versao varchar(40)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- The schema's versions: one row per migration of db/migrations the database holds.
CREATE TABLE esquema_versao (
  esqu_int_versao int NOT NULL,
  esqu_var_migracao varchar(200) NOT NULL,
  esqu_dte_aplicada datetime NOT NULL,
  PRIMARY KEY (esqu_int_versao)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

INSERT INTO esquema_versao (esqu_int_versao, esqu_var_migracao, esqu_dte_aplicada) VALUES
(1, '0001_tabelas.sql', NOW()),
(2, '0002_assinatura_do_solicitante.sql', NOW()),
(3, '0003_busca_nos_textos.sql', NOW()),
(4, '0004_indices_do_painel.sql', NOW()),
(5, '0005_anexos.sql', NOW());
