-- The shop of the demo site: categories of goods, goods, customers and their orders. The same
-- script runs on SQLite and on PostgreSQL; a statement ends with ";" at the end of its line.
-- Categories nest: PARENTID names the category a category belongs to (none for the top ones);
-- SORTNO is a category's place among its siblings, from 0 (the tree of categories orders by it).
-- The parent key is checked when a save commits: a save sends its rows in the order they were
-- read, and a category deleted with its sub-categories may come before them.
-- W of goods is the weight rule's column: a user changes only the goods at least as heavy as
-- himself (the demo's seller weighs 2, so she may not touch the cartridges).
-- PHOTO of goods holds a picture; the installer writes two small ones, bound as values, since
-- the two engines write binary literals differently.
-- SRCFILE of goods names a local file of the goods' card, uploaded to the public folder when the
-- card is saved.

create table categories (
    ID integer primary key,
    PARENTID integer references categories (ID) deferrable initially deferred,
    NAME varchar(60) not null,
    SORTNO integer
);

create table goods (
    ID integer primary key,
    CATEGORY integer not null references categories (ID),
    NAME varchar(80) not null,
    UNIT varchar(10) not null,
    PRICE numeric(12, 2) not null,
    QTY integer not null,
    W integer not null,
    PHOTO bytea,
    SRCFILE varchar(255)
);

create table customers (
    ID integer primary key,
    NAME varchar(80) not null,
    CITY varchar(40),
    PHONE varchar(20)
);

create table orders (
    ID integer primary key,
    CUSTOMER integer not null references customers (ID),
    GOODS integer not null references goods (ID),
    QTY integer not null,
    ORDER_DATE date not null,
    NOTE varchar(120)
);

insert into categories (ID, PARENTID, NAME, SORTNO) values
    (1, NULL, 'Канцелярия', 0),
    (2, NULL, 'Бумага', 1),
    (3, NULL, 'Оргтехника', 2),
    (4, 1, 'Письменные принадлежности', 0),
    (5, 1, 'Настольные принадлежности', 1),
    (6, 4, 'Ручки', 0),
    (7, 4, 'Карандаши', 1),
    (8, 2, 'Тетради', 0),
    (9, 3, 'Расходные материалы', 0),
    (10, 2, 'Бумага для принтеров', 1),
    (11, 2, 'Бумага для заметок', 2),
    (12, 6, 'Шариковые ручки', 0),
    (13, 6, 'Гелевые ручки', 1);

insert into goods (ID, CATEGORY, NAME, UNIT, PRICE, QTY, W) values
    (1, 6, 'Ручка шариковая синяя', 'шт', 25.50, 400, 2),
    (2, 7, 'Карандаш чернографитный', 'шт', 12.00, 350, 2),
    (3, 5, 'Степлер настольный', 'шт', 310.00, 40, 3),
    (4, 2, 'Бумага офисная А4', 'пачка', 420.00, 120, 2),
    (5, 8, 'Тетрадь в клетку, 48 листов', 'шт', 65.00, 200, 2),
    (6, 9, 'Картридж лазерный', 'шт', 2890.00, 15, 1),
    (7, 3, 'Калькулятор бухгалтерский', 'шт', 990.00, 25, 3);

insert into customers (ID, NAME, CITY, PHONE) values
    (1, 'ООО «Северный ветер»', 'Архангельск', '+7 8182 20-11-30'),
    (2, 'ИП Смирнова Анна Петровна', 'Вологда', '+7 8172 55-41-09'),
    (3, 'АО «Уральские просторы»', 'Екатеринбург', '+7 343 310-22-17');

insert into orders (ID, CUSTOMER, GOODS, QTY, ORDER_DATE, NOTE) values
    (1, 1, 4, 10, '2024-03-04', 'Доставка до склада'),
    (2, 1, 1, 100, '2024-03-04', NULL),
    (3, 2, 5, 30, '2024-03-11', 'Самовывоз'),
    (4, 3, 6, 2, '2024-03-18', 'Счёт на оплату выслан'),
    (5, 3, 7, 5, '2024-03-18', NULL);

-- Receipts of goods kept in journals: a row belongs to the journal its POSTID names (the null
-- GUID: a new row of no journal yet) and to its OWNER. Posting a journal adds its quantities to
-- the goods; undoing the posting takes them off again.
create table receipts (
    ID varchar(38) primary key,
    GOODS integer not null references goods (ID),
    QTY integer not null,
    OWNER varchar(40) not null,
    POSTID varchar(38) not null
);

-- The journals of every document that keeps them.
create table MDDOCS (
    ID varchar(38) primary key,
    DOCNO varchar(40),
    DOCNAME varchar(120),
    POSTSTATUS integer not null,
    MDTABLES_ID varchar(38) not null,
    PARENT_ID varchar(38),
    OWNER varchar(40) not null,
    POSTDATE varchar(20)
);

insert into receipts (ID, GOODS, QTY, OWNER, POSTID) values
    ('{5B0E1F2A-3C4D-4E5F-8A6B-7C8D9E0F1A01}', 4, 50, 'ivanova', '{00000000-0000-0000-0000-000000000000}'),
    ('{5B0E1F2A-3C4D-4E5F-8A6B-7C8D9E0F1A02}', 5, 20, 'ivanova', '{00000000-0000-0000-0000-000000000000}');

-- Movements of goods, made by posting receipts: each posted receipt row moves its goods in, in
-- the journal that posting derived (POSTID); undoing the posting takes the movements away.
create table goods_moves (
    MOVE_ID varchar(38) primary key,
    GOODS integer not null references goods (ID),
    QTY integer not null,
    OWNER varchar(40) not null,
    POSTID varchar(38) not null
);

-- A supplier's list of new goods: the goods' window imports the rows whose ID the shop has not
-- got yet ("Правка" - "Импорт записей...").
create table new_goods (
    ID integer primary key,
    CATEGORY integer not null,
    NAME varchar(80) not null,
    UNIT varchar(10) not null,
    PRICE numeric(12, 2) not null,
    QTY integer not null,
    W integer not null
);

insert into new_goods (ID, CATEGORY, NAME, UNIT, PRICE, QTY, W) values
    (3, 5, 'Степлер настольный', 'шт', 335.00, 10, 3),
    (8, 6, 'Ручка гелевая черная', 'шт', 48.00, 300, 2),
    (9, 8, 'Блокнот на спирали, 80 листов', 'шт', 120.00, 150, 2),
    (10, 5, 'Скобы для степлера №24', 'упак', 35.00, 500, 2);
